# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for zelko-cli. The device names come from `zelko-cli devices`
# and a device's fuse bit names from reading it on the built-in simulator, so
# the lists follow the installed program.

set -l __zelko_cli_commands devices ports signature calibration info erase blank program read verify fuses autoprogram image update-firmware help

function __zelko_cli_devices
    command -q zelko-cli; or return
    zelko-cli devices 2>/dev/null | cut -f3
end

function __zelko_cli_ports
    for p in /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/*
        echo $p
    end
    echo sim\tsimulated board
    for d in (__zelko_cli_devices)
        echo sim:$d\tsimulated $d
    end
end

# The words after the options: the command and its arguments.
function __zelko_cli_words
    set -l words (commandline -opc)
    set -e words[1]
    set -l skip 0
    for w in $words
        if test $skip = 1
            set skip 0
            continue
        end
        switch $w
            case -P --port -p --device -b --speed --project --log --operator --lot --lang
                set skip 1
            case '-*'
            case '*'
                echo $w
        end
    end
end

function __zelko_cli_command_is
    set -l words (__zelko_cli_words)
    test (count $words) -ge 1; and contains -- $words[1] $argv
end

# True when the command line is `COMMAND` followed by exactly N words.
function __zelko_cli_position
    set -l words (__zelko_cli_words)
    test (count $words) -eq (math $argv[2] + 1); and test $words[1] = $argv[1]
end

function __zelko_cli_fuses_state
    set -l words (__zelko_cli_words)
    test (count $words) -ge 2; and test $words[1] = fuses; and contains -- $words[2] program verify
end

# fuses program/verify STATE: NAME=1|0 for a bit of the named device, or a
# whole byte (lock=, low=, high=, ext=).
function __zelko_cli_fuse_states
    set -l words (commandline -opc)
    set -l device
    for i in (seq 2 (count $words))
        switch $words[$i]
            case -p --device
                set -l next (math $i + 1)
                set device $words[$next]
            case '--device=*'
                set device (string replace -- '--device=' '' $words[$i])
            case '-p?*'
                set device (string sub -s 3 -- $words[$i])
        end
    end
    for b in lock low high ext
        echo $b=\twhole byte
    end
    if test -n "$device"; and test "$device" != auto; and command -q zelko-cli
        for bit in (zelko-cli -P sim -p $device fuses read 2>/dev/null | string match -r -g '^  ([A-Z0-9_]+) ')
            echo $bit=1\tprogrammed
            echo $bit=0\tunprogrammed
        end
    end
end

complete -c zelko-cli -f

complete -c zelko-cli -s P -l port -x -a '(__zelko_cli_ports)' -d 'the programmer port'
complete -c zelko-cli -s p -l device -x -a 'auto (__zelko_cli_devices)' -d 'the chip'
complete -c zelko-cli -s b -l speed -x -a '19200 115200 230400 460800 921600' -d 'the line speed'
complete -c zelko-cli -l project -r -F -d 'take the device and settings from a project'
complete -c zelko-cli -l log -r -F -d 'append one CSV line per chip to a production log'
complete -c zelko-cli -l operator -x -d 'the operator column of the production log'
complete -c zelko-cli -l lot -x -d 'the lot column of the production log'
complete -c zelko-cli -l dry-run -d 'autoprogram: check the chip, images and fuses, write nothing'
complete -c zelko-cli -l loop -d 'autoprogram as a station: chip after chip until Ctrl-C'
complete -c zelko-cli -l count -x -d 'with --loop: stop after this many chips'
complete -c zelko-cli -l lang -x -a 'en ru' -d 'the language of the messages'
complete -c zelko-cli -s F -l force -d 'go on although the signature differs'
complete -c zelko-cli -l unsafe-fuses -d 'write lock/fuse changes that can lock the programmer out'
complete -c zelko-cli -s D -l no-erase -d 'do not erase before programming Flash'
complete -c zelko-cli -s V -l no-verify -d 'do not verify what was programmed'
complete -c zelko-cli -s y -l yes -d 'answer every question with yes'
complete -c zelko-cli -s q -l quiet -d 'print errors only'
complete -c zelko-cli -s v -l verbose -d 'also print each step of the session'
complete -c zelko-cli -l hex -d 'write Intel HEX'
complete -c zelko-cli -l bin -d 'write raw binary'
complete -c zelko-cli -l raw -d 'read a broken .hex/.eep file as raw bytes'
complete -c zelko-cli -l eeprom -d 'image works on the EEPROM buffer'
complete -c zelko-cli -l json -d 'print one JSON object per command'
complete -c zelko-cli -s U -x -a 'flash:w: flash:r: flash:v: eeprom:w: eeprom:r: eeprom:v: lfuse:w: lfuse:r: hfuse:w: hfuse:r: efuse:w: efuse:r: lock:w: lock:r: signature:r: calibration:r:' -d 'a memory operation, as avrdude'
complete -c zelko-cli -s e -d 'erase the chip before the -U operations'
complete -c zelko-cli -s c -x -d 'accepted for avrdude and ignored'
complete -c zelko-cli -s B -x -d 'accepted for avrdude and ignored'
complete -c zelko-cli -s h -l help -d 'show the usage'
complete -c zelko-cli -l version -d 'show the version'

set -l nocmd "not __fish_seen_subcommand_from $__zelko_cli_commands"
complete -c zelko-cli -n "$nocmd" -a devices -d 'list the supported devices'
complete -c zelko-cli -n "$nocmd" -a ports -d 'list the serial ports and who may use them'
complete -c zelko-cli -n "$nocmd" -a signature -d 'read the chip signature'
complete -c zelko-cli -n "$nocmd" -a calibration -d 'read the oscillator calibration bytes'
complete -c zelko-cli -n "$nocmd" -a info -d 'show the board name and serial number'
complete -c zelko-cli -n "$nocmd" -a erase -d 'erase the chip'
complete -c zelko-cli -n "$nocmd" -a blank -d 'check that the chip is erased'
complete -c zelko-cli -n "$nocmd" -a program -d 'write an image into the chip, then verify'
complete -c zelko-cli -n "$nocmd" -a read -d 'read the chip memory into a file'
complete -c zelko-cli -n "$nocmd" -a verify -d 'compare the chip memory with an image'
complete -c zelko-cli -n "$nocmd" -a fuses -d 'read, program or verify lock and fuse bits'
complete -c zelko-cli -n "$nocmd" -a autoprogram -d 'run a project auto-program job'
complete -c zelko-cli -n "$nocmd" -a image -d 'inspect or convert an image file'
complete -c zelko-cli -n "$nocmd" -a update-firmware -d 'load new firmware into the board'
complete -c zelko-cli -n "$nocmd" -a help -d 'show the usage of a command'

complete -c zelko-cli -n '__zelko_cli_position program 0; or __zelko_cli_position read 0; or __zelko_cli_position verify 0; or __zelko_cli_position blank 0' -a 'flash eeprom'
complete -c zelko-cli -n '__zelko_cli_position program 1; or __zelko_cli_position read 1; or __zelko_cli_position verify 1' -F
complete -c zelko-cli -n '__zelko_cli_position read 1' -a - -d 'standard output'
complete -c zelko-cli -n '__zelko_cli_position fuses 0' -a 'read program verify'
complete -c zelko-cli -n '__zelko_cli_fuses_state' -a '(__zelko_cli_fuse_states)'
complete -c zelko-cli -n '__zelko_cli_position image 0' -a 'info convert'
complete -c zelko-cli -n '__zelko_cli_command_is image; and not __zelko_cli_position image 0' -F
complete -c zelko-cli -n '__zelko_cli_command_is autoprogram update-firmware' -F
complete -c zelko-cli -n '__zelko_cli_position help 0' -a "$__zelko_cli_commands"
