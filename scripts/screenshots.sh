#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots of the window under Xvfb (a virtual X
# display): the window in English and in Russian with the sample project
# loaded, the Flash view after Program and Verify on the simulated board, and
# each settings dialog in English and in Russian.
# They land in docs/screenshots/; the guide's two (the window in each
# language) are copied beside it into docs/help/.
#
# "scripts/screenshots.sh checks" takes instead the pictures for looking at the
# window on other screens, scales and themes (with openbox as the window
# manager, so that maximising works), into ${CHECK_DIR:-/tmp/zelko-checks}.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target zelko-screenshots
unset QT_QPA_PLATFORM
if [[ ${1:-} == checks ]]; then
    out=${CHECK_DIR:-/tmp/zelko-checks}
    mkdir -p "$out"
    # shot SCREEN NAME [OPTION...]: one picture of the whole screen.
    shot() {
        local screen=$1
        shift
        xvfb-run -a -s "-screen 0 ${screen}x24" \
            sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$@"' _ \
            "$build/tests/zelko-screenshots" "$out" check "$@"
    }
    shot 1600x1000 maximized-1600x1000 maximized
    shot 1366x768 first-1366x768
    shot 1366x768 maximized-1366x768 maximized
    QT_SCALE_FACTOR=2 shot 1600x1000 scale2-1600x1000
    QT_SCALE_FACTOR=2 shot 1600x1000 scale2-maximized-scrolled maximized scrolled
    QT_SCALE_FACTOR=2 shot 1600x1000 scale2-maximized-ru maximized ru
    shot 1366x768 russian-1366x768 ru maximized
    shot 1366x768 dark dark
    shot 1366x768 dark-maximized-ru dark maximized ru
    shot 1366x768 wrongchip wrongchip
    shot 1366x768 wrongchip-ru wrongchip ru
    exit 0
fi
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/zelko-screenshots" docs/screenshots
cp docs/screenshots/window-en.png docs/screenshots/window-ru.png docs/help/
