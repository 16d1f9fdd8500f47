#!/bin/sh
# Installs, non-interactively, every Debian package the project needs to build,
# test, fuzz, package and run. Packages already present are left alone, so a
# second run does nothing.
set -eu

PACKAGES="
cmake g++ make pkgconf
qt6-base-dev libqt6opengl6-dev libgl-dev
libjpeg-dev
libgtest-dev
libasio-dev
direwolf
xvfb xauth x11-utils imagemagick xdotool
fonts-liberation
clang libclang-rt-14-dev
desktop-file-utils lintian dpkg-dev file
librsvg2-bin shared-mime-info libglib2.0-bin libxml2-utils man-db
python3
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
