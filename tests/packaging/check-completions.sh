#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shell completions parse in their shells, and zsh's and fish's offer what
# zelko-cli has: commands, memories, device names from `zelko-cli devices`,
# fuse bit names read from the simulator. A shell that is not installed is
# skipped; with neither zsh nor fish the test reports itself skipped (77).
#   check-completions.sh SOURCE_DIR ZELKO_CLI
set -uo pipefail
src=$1
cli=$(realpath "$2")
data=$src/data
failed=0
ran=0

fail() { echo "FAIL: $*"; failed=1; }

for f in "$data"/bash-completion/*; do
    bash -n "$f" || fail "bash -n $f"
done

# zelko-cli from the build tree answers the completions' questions.
bindir=$(mktemp -d)
trap 'rm -rf "$bindir"' EXIT
ln -s "$cli" "$bindir/zelko-cli"

# expect_in GOT LINE WORD...: each WORD is among the candidates GOT for LINE.
expect_in() {
    local got=$1 line=$2
    shift 2
    for w in "$@"; do
        grep -qxF -- "$w" <<<"$got" || fail "'$line' does not offer '$w' (got: $(echo $got))"
    done
}

if command -v zsh >/dev/null; then
    ran=1
    for f in "$data"/zsh-completion/_*; do
        zsh -n "$f" || fail "zsh -n $f"
    done
    complete_zsh() {
        # zsh may drop the typed keys on a busy machine: nothing offered gets
        # one more try.
        local got try
        for try in 1 2; do
            got=$(PATH="$bindir:$PATH" timeout 60 zsh "$src/tests/packaging/zsh-complete.zsh" \
                      "$data/zsh-completion" "$1")
            [[ -n $got ]] && break
        done
        echo "$got"
    }
    expect_zsh() {
        local line=$1
        shift
        expect_in "$(complete_zsh "$line")" "$line" "$@"
    }
    expect_zsh "zelko-cli fu" fuses
    expect_zsh "zelko-cli -p ATmega32" ATmega32/32A ATmega328/328P
    expect_zsh "zelko-cli -P sim:ATtiny8" ATtiny85
    expect_zsh "zelko-cli -p ATmega8/8A fuses program CK" CKOPT CKSEL3
fi

if command -v fish >/dev/null; then
    ran=1
    for f in "$data"/fish-completion/*.fish; do
        fish --no-execute "$f" || fail "fish --no-execute $f"
    done
    complete_fish() {
        PATH="$bindir:$PATH" fish --no-config -c \
            "source '$data/fish-completion/zelko-cli.fish'; complete -C '$1'" | cut -f1
    }
    expect() {  # expect LINE WORD...: each WORD is offered for LINE
        local line=$1
        shift
        expect_in "$(complete_fish "$line")" "$line" "$@"
    }
    expect_not() {  # expect_not LINE WORD...: no WORD is offered for LINE
        local line=$1 got
        shift
        got=$(complete_fish "$line")
        for w in "$@"; do
            grep -qxF -- "$w" <<<"$got" && fail "'$line' offers '$w'"
        done
    }
    expect "zelko-cli " devices program fuses autoprogram update-firmware
    expect "zelko-cli --no-" --no-erase --no-verify
    expect "zelko-cli -p ATmega32" ATmega32/32A ATmega328/328P
    expect "zelko-cli -P sim:ATtiny8" sim:ATtiny85 sim:ATtiny84/84A
    expect "zelko-cli -P 1 program " flash eeprom
    expect_not "zelko-cli -P 1 program " devices
    expect "zelko-cli fuses " read program verify
    expect "zelko-cli -p ATmega8/8A fuses program " CKOPT=1 SPIEN=0 lock= low=
    expect_not "zelko-cli -p ATmega8/8A fuses read " CKOPT=1
    expect "zelko-cli help " autoprogram image
fi

if ((!ran)); then
    echo "neither zsh nor fish is installed: only bash's completions checked"
    exit 77
fi
exit $failed
