#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds ZELKO and runs every test: a normal build, then the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== build and test (RelWithDebInfo)"
# The benchmarks are built too (not run), so that a change that breaks one shows here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELKO_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELKO_SANITIZE=asan-ubsan >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== threaded tests under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DZELKO_SANITIZE=tsan >/dev/null
tsan_tests="test_link test_operations test_lockfuse"
# QtTest programs whose views or windows are reached from worker threads: the
# hex view, and the window carrying out a worker's calls while the worker waits.
tsan_gui_tests="gui_HexViewTest gui_WindowOperationTest gui_EndToEndTest"
cmake --build build-tsan -j"$jobs" --target $tsan_tests $tsan_gui_tests zi1sim zelko-cli
for t in $tsan_tests; do
    echo "-- $t under ThreadSanitizer"
    (cd build-tsan/tests && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "./$t" --gtest_brief=1)
done
# zelko-cli's gang runs: one worker thread per board in one process.
cmake --build build-tsan -j"$jobs" --target test_cli
echo "-- zelko-cli gang runs under ThreadSanitizer"
(cd build-tsan/tests && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./test_cli --gtest_brief=1 --gtest_filter='GangCli.*')
qt_supp="$PWD/scripts/tsan-qt.supp"
for t in $tsan_gui_tests; do
    echo "-- $t under ThreadSanitizer"
    (cd build-tsan/tests && QT_QPA_PLATFORM=offscreen \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$qt_supp" "./$t" -silent)
done
echo "== all tests passed"
