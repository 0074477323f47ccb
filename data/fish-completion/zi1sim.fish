# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for zi1sim; the device names come from `zelko-cli devices`.

complete -c zi1sim -f
complete -c zi1sim -l device -x -a '(command -q zelko-cli; and zelko-cli devices 2>/dev/null | cut -f3)' -d 'the simulated chip'
complete -c zi1sim -l pace -d 'every byte takes its time on the line'
complete -c zi1sim -l trace -r -F -d 'write every byte with a timestamp'
complete -c zi1sim -l dump -r -F -d 'write the chip memories on SIGUSR1 and at exit'
complete -c zi1sim -l options -x -d 'comma-separated key=value options'
complete -c zi1sim -l help -d 'show the usage'
