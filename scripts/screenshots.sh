#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs velkor-decoder under Xvfb (no window manager), drives it with xdotool
# and saves screenshots of the whole screen as PNG files:
#   start.png, file-menu.png, with a capture open.png (frame 1) and
#   step-N.png after each click of the up arrow, then help.png, about.png;
# then velkor-telemetry on the capture (the sample pass when none is given):
#   telemetry.png (table, plot of three temperatures), telemetry-six-stacked.png
#   (six fields stacked), and on a long capture when there is one,
#   telemetry-long.png and telemetry-pass.png (its first pass chosen);
#   last, telemetry-server.png: the window reading and following velkor-server
#   that holds the sample pass from two stations.
# usage: scripts/screenshots.sh [CAPTURE [STEPS]]
# (build the programs first: velkor-decoder, velkor-telemetry, velkor-server, velkor-dump)
# The pictures go to build/screenshots/.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--inside" ]; then
    mkdir -p build/screenshots
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
fi
shift
capture=${1:-}
steps=${2:-3}
out=build/screenshots
program=./build/app/velkor-decoder

shot() { sleep 0.7; import -window root "$out/$1.png"; }
click() { xdotool mousemove $(($x + $1)) $(($y + $2)) click 1; }

"$program" &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
window=$(xdotool search --sync --onlyvisible --name "VELKOR  decoder" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
x=$X
y=$Y
menu=10          # middle of the menu bar
client=19        # top of the client area below the menu bar
shot start
click 23 $menu && shot file-menu
xdotool key Escape
if [ -n "$capture" ]; then
    click 23 $menu && sleep 0.3 && click 76 29 && sleep 1
    xdotool type --delay 10 "$(realpath "$capture")"
    xdotool key Return && shot open
    n=1
    while [ $n -le "$steps" ]; do
        click 258 $(($client + 78)) && shot "step-$n"
        n=$(($n + 1))
    done
fi
# Last: without a window manager a click does not raise the main window again.
click 65 $menu && shot help
click 115 $menu && shot about
kill $pid

# The telemetry window, each time with its own settings folder: `telemetry`
# PLOTTED STACKED NAME ARGUMENT... runs it with the ARGUMENTs (a capture) and
# the fields PLOTTED (CSV names, comma-separated) and saves the screen as
# NAME.png.
settings=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$settings"' EXIT
telemetry() {
    rm -rf "$settings/velkor"
    mkdir -p "$settings/velkor"
    printf '[plot]\nfields=%s\nstacked=%s\n' "$1" "$2" > "$settings/velkor/velkor-telemetry.conf"
    name=$3
    shift 3
    HOME=$settings XDG_CONFIG_HOME=$settings ./build/telemetry/velkor-telemetry "$@" &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --name "VELKOR telemetry" | head -n 1)
    # Until the capture is read and shown: its name in the title.
    while ! xdotool getwindowname "$window" | grep -q ' - '; do sleep 0.5; done
    sleep 2
    shot "$name"
}
sample=${capture:-samples/velkor-pass.kss}
temperatures="obc_temp_c, battery_temp_c, external_temp_c"
six="obc_temp_c, battery_temp_c, external_temp_c, bus_voltage_v, bus_current_ma, radiation_usv_h"
telemetry "$temperatures" false telemetry "$sample"
kill $pid
telemetry "$six" true telemetry-six-stacked "$sample"
kill $pid
# A long capture (bench/ makes one of five years: velkor-gencapture
# --frames=1200000), whole and then its first pass, chosen from the list of
# passes above the time-axis buttons.
long=${LONG_CAPTURE:-bench/data/capture-100M.kss}
if [ -f "$long" ]; then
    telemetry "$temperatures" false telemetry-long "$long"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $(($X + 127)) $(($Y + $HEIGHT - 142)) click 1
    sleep 0.5
    xdotool key Down Return
    shot telemetry-pass
    kill $pid
fi

# A team's server holding the sample pass from two stations, on a loopback
# port and a database of its own, read and followed by the window.
server_state=$(mktemp -d)
trap 'kill $pid $server 2>/dev/null; rm -rf "$settings" "$server_state"' EXIT
./build/server/velkor-server --listen 127.0.0.1:18073 --db "$server_state/server.db" \
    --norad 99999 >"$server_state/server.log" &
server=$!
until grep -q serving "$server_state/server.log"; do sleep 0.1; done
for station in OK1A DL9X; do
    mkdir "$server_state/$station"
    cp samples/velkor-pass.kss "$server_state/$station/"
    HOME=$server_state ./build/cli/velkor-dump --submit http://127.0.0.1:18073/api/telemetry/ \
        --source $station --location 50.08,14.42 --norad 99999 \
        "$server_state/$station/velkor-pass.kss" >/dev/null
done
telemetry "$temperatures" false telemetry-server --server http://127.0.0.1:18073/
kill $pid $server
