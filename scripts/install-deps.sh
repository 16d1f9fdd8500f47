#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, non-interactively, every Debian package the project needs to build,
# test, fuzz, package and run, the dashboard's npm packages (by their lock
# file) and the decimal-comma locales the tests run under. What is already
# present is left alone, so a second run does nothing.
set -eu

PACKAGES="
cmake g++ make pkgconf
qt6-base-dev libqt6opengl6-dev libgl-dev qt6-svg-dev libqcustomplot-dev
libjpeg-dev
libgtest-dev
libasio-dev
libsqlite3-dev libcpp-httplib-dev libjs-chart.js libsodium-dev brotli gzip
chromium chromium-driver python3-selenium python3-aiosmtpd
libcurl4-openssl-dev
direwolf
xvfb xauth x11-utils imagemagick xdotool
fonts-liberation
clang libclang-rt-14-dev
desktop-file-utils lintian dpkg-dev file
librsvg2-bin shared-mime-info libglib2.0-bin libxml2-utils man-db
python3
locales clang-format-14 git
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

# Debian's npm, unless the machine's Node.js brings its own.
if ! command -v npm >/dev/null 2>&1; then
    missing="$missing npm"
fi

if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# The tests run again under locales whose decimal sign is a comma. localedef
# exits with 1 after mere warnings, so what counts is that the locale is there.
has_locale() { locale -a | grep -qx "$1.utf8"; }
for name in de_DE fr_FR; do
    if ! has_locale "$name"; then
        $SUDO localedef -i "$name" -f UTF-8 "$name.UTF-8" || has_locale "$name"
    fi
done

# The dashboard's plots (uPlot), exactly as the lock file names them; the
# build compiles them into velkor-server. Again when the lock file changed.
web="$(dirname "$0")/../server/web"
if [ ! -f "$web/node_modules/.package-lock.json" ] ||
    [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$web" --no-audit --no-fund --ignore-scripts
fi
