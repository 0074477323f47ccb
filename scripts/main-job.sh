#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job, run by the window program itself: the sample project's
# auto-program sequence (erase, blank check, program and verify EEPROM and
# Flash) on the simulated ATmega8 board, unattended:
#
#   zelko samples/blink/blink.zk2 -quietautoprogram
#
# No display is needed. Port 1 is the simulator, in a settings file of this
# run's own (the user's settings stay as they are). Prints log.txt afterwards;
# the exit status is zelko's (0 only when the run ended DONE).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/ZELKO"
printf '[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega8/8A\n' >"$config/ZELKO/zelko.conf"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$config}
rm -f log.txt
status=0
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" \
    "$build/src/gui/zelko" samples/blink/blink.zk2 -quietautoprogram || status=$?
echo "== log.txt"
cat log.txt
echo "== zelko exit status: $status"
exit "$status"
