#!/bin/sh
# Runs velkor-decoder under Xvfb (no window manager), drives it with xdotool
# and saves screenshots of the whole screen as PNG files:
#   start.png, file-menu.png, with a capture open.png (frame 1) and
#   step-N.png after each click of the up arrow, then help.png, about.png;
# then velkor-telemetry on the capture (the sample pass when none is given):
#   telemetry.png (table, plot of three temperatures), telemetry-stacked.png.
# usage: scripts/screenshots.sh [CAPTURE [STEPS]]   (build the program first)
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

# The telemetry window, with its own settings folder so that it plots its
# default fields (three temperatures).
settings=$(mktemp -d)
HOME=$settings XDG_CONFIG_HOME=$settings ./build/telemetry/velkor-telemetry \
    "${capture:-samples/velkor-pass.kss}" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$settings"' EXIT
window=$(xdotool search --sync --onlyvisible --name "VELKOR telemetry" | head -n 1)
sleep 2
shot telemetry
eval "$(xdotool getwindowgeometry --shell "$window")"
# "Stacked charts", below the field list at the window's bottom left.
xdotool mousemove $(($X + 12)) $(($Y + $HEIGHT - 66)) click 1
shot telemetry-stacked
