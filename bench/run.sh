#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks, generates the captures they need into bench/data/ (once;
# they are never committed) and runs them. Usage:
#   bench/run.sh [core] [open] [csv] [health] [live] [telemetry] [share] [server] [server-read]
#   (default: all eight)
# SIZES="10 100 500" chooses the captures (in MB) of the open benchmark,
# TELEMETRY_SIZES="100 500 1000" those of the telemetry window's.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# A build folder of its own: the benchmarks need no window, and the main
# build keeps its own settings.
build="$root/build-bench"
data="$root/bench/data"
sizes=${SIZES:-"10 100 500"}
telemetry_sizes=${TELEMETRY_SIZES:-"100 500 1000"}
what=${*:-"core table open csv health live telemetry share server server-read"}

cmake -S "$root" -B "$build" -DVELKOR_GUI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
mkdir -p "$data"

build() {
    cmake --build "$build" -j2 --target "$@" >/dev/null
}

# The capture of SIZE megabytes, generated when it is not there yet.
capture() {
    file="$data/capture-${1}M.kss"
    if [ ! -f "$file" ]; then
        build velkor-gencapture
        "$build/bench/velkor-gencapture" --size="${1}M" --seed=1 "$file" >&2
    fi
    echo "$file"
}

# Best wall time, and best processor time (user and system, when /usr/bin/time
# is there to tell it), in seconds, of three runs of a command, its output
# discarded.
best_of_three() {
    times=$(mktemp)
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        if [ -x /usr/bin/time ]; then
            /usr/bin/time -f "%U %S" -o "$times.run" "$@" >/dev/null
        else
            "$@" >/dev/null
            echo "0 0" >"$times.run"
        fi
        end=$(date +%s.%N)
        echo "$start $end $(cat "$times.run")" >>"$times"
    done
    awk 'NR == 1 || $2 - $1 < wall { wall = $2 - $1 }
         NR == 1 || $3 + $4 < cpu { cpu = $3 + $4 }
         END { printf "%.3f s wall, %.2f s cpu (best of 3)", wall, cpu }' "$times"
    rm -f "$times" "$times.run"
}

# A table of the figures each file (named by its capture's size in MB)
# prints after its line "figures:", one column a capture.
side_by_side() {
    printf '| figure |'
    for size in "$@"; do printf ' %s MB |' "$size"; done
    printf '\n|---|'
    for _ in "$@"; do printf -- '---|'; done
    printf '\n'
    awk -F '\t' 'FNR == 1 { file++; taking = 0 }
        /^figures:$/ { taking = 1; next }
        /^load average:/ { load[file] = substr($0, 15) }
        taking && NF == 2 {
            if (!($1 in seen)) { seen[$1] = 1; names[++count] = $1 }
            value[$1, file] = $2
        }
        END {
            for (i = 1; i <= count; i++) {
                printf "| %s |", names[i]
                for (f = 1; f <= file; f++) printf " %s |", value[names[i], f]
                printf "\n"
            }
            printf "| load average (1, 5, 15 min) at the end |"
            for (f = 1; f <= file; f++) printf " %s |", load[f]
            printf "\n"
        }' "$@"
}

for item in $what; do
    case $item in
    core)
        build velkor-bench-core
        echo "== read, file and unescape (core), 100 MB"
        "$build/bench/velkor-bench-core" "$(capture 100)"
        ;;
    table)
        build velkor-bench-table
        echo "== the telemetry table of many stations' receptions"
        "$build/bench/velkor-bench-table"
        ;;
    open)
        build velkor-bench-open
        for size in $sizes; do
            file=$(capture "$size")
            echo "== Open, steps and HEX export in the window, ${size} MB"
            (cd "$data" && "$build/bench/velkor-bench-open" "$file")
        done
        ;;
    csv)
        build velkor-dump
        file=$(capture 100)
        echo "== velkor-dump --format=csv against xxd -p, 100 MB"
        cat "$file" >/dev/null
        if command -v hyperfine >/dev/null; then
            hyperfine --warmup 1 --runs 3 \
                "$build/cli/velkor-dump --format=csv $file" "xxd -p $file"
        else
            echo "velkor-dump --format=csv  $(best_of_three "$build/cli/velkor-dump" --format=csv "$file")"
            echo "xxd -p                    $(best_of_three xxd -p "$file")"
        fi
        echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
    health)
        build velkor-dump
        file=$(capture 100)
        echo "== velkor-dump --events and --check against --format=csv, 100 MB"
        cat "$file" >/dev/null
        dump="$build/cli/velkor-dump"
        if command -v hyperfine >/dev/null; then
            # --check exits 1 or 2 when a value is out of its limits.
            hyperfine --warmup 1 --runs 5 -i \
                "$dump --format=csv $file" "$dump --events $file" "$dump --check $file"
        else
            echo "velkor-dump --format=csv  $(best_of_three "$dump" --format=csv "$file")"
            echo "velkor-dump --events      $(best_of_three "$dump" --events "$file")"
            echo "velkor-dump --check       $(best_of_three sh -c "\"\$0\" --check \"\$1\"; true" "$dump" "$file")"
        fi
        echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
        ;;
    share)
        build velkor-dump velkor-bench-share
        echo "== velkor-dump --submit to a local SiDS server"
        "$build/bench/velkor-bench-share" "$build/cli/velkor-dump" 2>/dev/null
        ;;
    server)
        build velkor-server velkor-bench-server
        echo "== velkor-server: 200 stations for 20 s, /api/series over a million frames"
        "$build/bench/velkor-bench-server" "$build/server/velkor-server" --data="$data"
        ;;
    live)
        build velkor-dump velkor-bench-live
        for format in csv json text; do
            echo "== velkor-dump --listen against a local KISS server, --format=$format"
            "$build/bench/velkor-bench-live" "$build/cli/velkor-dump" --format="$format" 2>/dev/null
        done
        ;;
    server-read)
        # The window reading a server needs the windows' build, as the telemetry one does.
        gui="$root/build-bench-gui"
        cmake -S "$root" -B "$gui" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$gui" -j2 --target velkor-bench-server-read >/dev/null
        echo "== the telemetry window reading a server: 200,000 frames from two stations"
        "$gui/bench/velkor-bench-server-read" --frames=200000 2>/dev/null
        ;;
    telemetry)
        # The telemetry window needs a build with the windows, in a folder of its own.
        gui="$root/build-bench-gui"
        cmake -S "$root" -B "$gui" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$gui" -j2 --target velkor-bench-telemetry >/dev/null
        # Each capture in a process of its own, its figures then side by side.
        figures=$(mktemp -d)
        for size in $telemetry_sizes; do
            file=$(capture "$size")
            echo "== the telemetry window, $size MB"
            "$gui/bench/velkor-bench-telemetry" "$file" 2>/dev/null | tee "$figures/$size"
        done
        echo "== the telemetry window, side by side"
        (cd "$figures" && side_by_side $telemetry_sizes)
        rm -r "$figures"
        ;;
    *)
        echo "usage: bench/run.sh [core] [table] [open] [csv] [health] [live] [telemetry] [share] [server] [server-read]" >&2
        exit 2
        ;;
    esac
done
