#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A first look at velkor-server: builds it, starts it on a database of its own
# in a scratch folder, submits the sample pass to it with velkor-dump as a
# station would, and serves until Ctrl-C: http://127.0.0.1:8073/
#
#   scripts/serve-sample.sh [PORT]
set -eu
cd "$(dirname "$0")/.."
port=${1:-8073}
norad=99999
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target velkor-server velkor-dump -j"$(nproc)"

state=$(mktemp -d)
./build/server/velkor-server --listen "127.0.0.1:$port" --db "$state/server.db" \
    --norad "$norad" >"$state/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$state"' EXIT
trap 'exit 0' INT TERM
tries=0
until grep -q serving "$state/server.log"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "velkor-server did not start" >&2
        exit 1
    fi
    sleep 0.1
done

# The submission keeps its progress beside the capture: a copy of its own.
cp samples/velkor-pass.kss "$state/"
HOME=$state ./build/cli/velkor-dump --submit "http://127.0.0.1:$port/api/telemetry/" \
    --source SAMPLE --location 50.08,14.42 --norad "$norad" "$state/velkor-pass.kss"
echo "The sample pass is loaded. Dashboard: http://127.0.0.1:$port/ (Ctrl-C stops the server)"
wait "$server"
