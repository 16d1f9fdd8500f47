#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Run under an X server (xvfb-run): starts the window program, finds its main
# window by the class the desktop entry names, and checks that the window
# carries an icon and shows a picture of at least MIN_COLOURS colours (the
# decoder's splash picture: 2000). Leaves a screenshot to look at.
# Usage: window-check.sh PROGRAM WM_CLASS SCREENSHOT [MIN_COLOURS [ARGUMENT...]]
set -euo pipefail
program=$1 wmClass=$2 shot=$3 least=${4:-2000}
shift $(($# < 4 ? $# : 4))

"$program" "$@" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=""
for _ in $(seq 50); do
    window=$(xwininfo -root -tree | grep -F "\"$wmClass\")" | grep -F VELKOR | awk '{ print $1; exit }' || true)
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "FAIL: no window of class $wmClass" >&2
    xwininfo -root -tree >&2
    exit 1
fi
sleep 2
import -window root "$shot"
status=0

icons=$(xprop -id "$window" _NET_WM_ICON | grep -oE 'Icon \([0-9]+ x [0-9]+\)' | tr '\n' ' ' || true)
if [ -n "$icons" ]; then
    echo "ok: window icon: $icons"
else
    echo "FAIL: the window has no icon" >&2
    status=1
fi

# The decoder's start view is the splash picture: a photograph has thousands
# of colours, an empty window with its menu a few hundred at most.
colours=$(convert "$shot" -format %k info:)
if [ "$colours" -ge "$least" ]; then
    echo "ok: picture on screen ($colours colours)"
else
    echo "FAIL: too few colours on screen for its picture ($colours, $least expected)" >&2
    status=1
fi
exit $status
