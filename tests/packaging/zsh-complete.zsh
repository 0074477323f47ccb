#!/usr/bin/env zsh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what zsh's completion offers for a command line, one candidate a line,
# by typing it and a Tab into an interactive zsh on a pseudo-terminal:
#   zsh tests/packaging/zsh-complete.zsh data/zsh-completion 'zelko-cli -p m8 fuses program CK'
# The first argument is put in front of fpath (the installed completions are
# found in /usr/share/zsh/vendor-completions anyway). zelko-cli is taken from PATH.
zmodload zsh/zpty
dir=$1 line=$2
zpty z zsh -f -i
zpty -w z "PROMPT= ; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'zstyle ":completion:*" list-grouped false; zstyle ":completion:*" insert-tab false; zstyle ":completion:*" menu no'
# Every candidate passes through compadd: print it as well, on a line of its own.
zpty -w z 'compadd() { local -a __h; builtin compadd -O __h "$@"; (( $#__h )) && print -rl -- "" "<<"${^__h}; builtin compadd "$@"; }'
zpty -w z 'print -r -- READY'
zpty -r z out '*READY*'
zpty -r z out '*READY*'
# zsh drops keys typed ahead of a fresh prompt: give it time to draw one.
# Keys typed after the Tab are read once the completion has finished.
sleep 1
zpty -w -n z "$line"$'\t'
zpty -w z $'\C-u print -r -- DONE'
zpty -r z out '*DONE*DONE*'
print -r -- "$out" | tr -d '\r' | grep -a '^<<' | sed 's/^<<//' | sort -u
zpty -d z
