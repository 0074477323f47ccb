#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang under AddressSanitizer +
# UndefinedBehaviorSanitizer and runs each for a bounded time on its seed
# corpus (fuzz/corpus/<name without "fuzz_">), one after the other. Every
# target runs even when an earlier one found something; a summary at the end
# gives each target's runs, time, findings and exit status, and the script
# exits non-zero when any target found something or could not run.
#
#   FUZZ_SECONDS   time per target (default 60)
#   arguments      the targets to run (default: every fuzz/fuzz_*.cpp)
#
# New inputs go to a scratch copy of the corpus, so the committed seeds stay as
# they are. What a target finds (crash-*, leak-*, timeout-*, oom-* inputs) goes
# to build-fuzz/findings/<time>/, its output to build-fuzz/<target>.log.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for f in fuzz/fuzz_*.cpp; do
        t=${f##*/}
        targets+=("${t%.cpp}")
    done
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if ! CXX=clang++ CC=clang cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZELKO_BUILD_FUZZ=ON -DZELKO_BUILD_TESTS=OFF -DZELKO_BUILD_GUI=OFF \
        -DZELKO_SANITIZE=asan-ubsan "${launcher[@]}" >/dev/null; then
    echo "fuzz.sh: the fuzz build could not be configured" >&2
    exit 2
fi
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"; then
    echo "fuzz.sh: the fuzz targets could not be built" >&2
    exit 2
fi

findings_dir="$build/findings/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$findings_dir"
summary=()
failed=0

for t in "${targets[@]}"; do
    seeds="fuzz/corpus/${t#fuzz_}"
    work="$build/corpus-${t#fuzz_}"
    log="$build/$t.log"
    mkdir -p "$work"
    [ -d "$seeds" ] || seeds=
    echo "== $t for ${seeds:-no seeds} (${seconds} s)"
    start=$(date +%s)
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings_dir/$t-" "$work" ${seeds:+"$seeds"} \
        2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    elapsed=$(( $(date +%s) - start ))

    # The last status line of libFuzzer ("#1234  DONE ... exec/s: 56 ...", or
    # the last "#N ..." line before a finding) gives the runs and their rate.
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
    rate=$(sed -nE 's/.*exec\/s: ([0-9]+).*/\1/p' <<<"$last")
    found=$(find "$findings_dir" -maxdepth 1 -name "$t-*" | wc -l)
    verdict="no finding"
    if [ "$found" -gt 0 ] || [ "$status" -ne 0 ]; then
        verdict="FOUND: $(find "$findings_dir" -maxdepth 1 -name "$t-*" -printf '%f ')"
        what=$(grep -m1 -E '^SUMMARY' "$log" | cut -c1-100)
        [ -n "$what" ] && verdict+=" ($what)"
        failed=1
    fi
    summary+=("$(printf '%-14s %10s runs %6s s %7s exec/s  exit %-3s %s' \
        "$t" "${runs:-?}" "$elapsed" "${rate:-?}" "$status" "$verdict")")
done

echo
echo "== summary (FUZZ_SECONDS=$seconds; findings in $findings_dir)"
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
    echo "== fuzzing found something"
    exit 1
fi
echo "== fuzzing finished without a finding"
