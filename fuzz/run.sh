#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for a
# bounded time, starting from its seeds in fuzz/corpus/<name>/. Inputs that
# crash, hang or break an invariant are saved in fuzz/findings/.
#
#   fuzz/run.sh [SECONDS_PER_TARGET] [NAME...]     (default 60 s; all targets)
#   e.g. fuzz/run.sh 300 capture open
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
names=${*:-$(cd fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')}

build=build-fuzz
cmake -S . -B "$build" -DVELKOR_FUZZ=ON -DVELKOR_GUI=OFF -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(for name in $names; do printf 'fuzz_%s ' "$name"; done)
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets >/dev/null

mkdir -p fuzz/findings
export UBSAN_OPTIONS=print_stacktrace=1
status=0
for name in $names; do
    # The corpus grows in the build folder; the seeds in the tree stay as they are.
    corpus="$build/fuzz/corpus/$name"
    log="$build/fuzz/$name.log"
    mkdir -p "$corpus"
    if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="fuzz/findings/$name-" \
        "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
        summary=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 |
                  sed 's/^#\([0-9]*\)[[:space:]]*[A-Z]*[[:space:]]*/runs \1  /')
        echo "fuzz $name: ok, $summary"
    else
        echo "fuzz $name: FINDING (log: $log; inputs in fuzz/findings/)"
        grep -E 'ERROR|invariant broken|runtime error|SUMMARY' "$log" | head -n 5
        status=1
    fi
done
exit $status
