#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots of the window under Xvfb (a virtual X
# display): the window in English and in Russian with the sample project
# loaded, the Flash view after Program and Verify on the simulated board, and
# each settings dialog in English and in Russian.
# They land in docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target zelko-screenshots
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/zelko-screenshots" docs/screenshots
