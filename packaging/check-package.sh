#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "CHECK && pass || fail" is an if-then-else here: pass only prints.
# shellcheck disable=SC2015
# Builds the Debian package from a built tree and checks it as a user's machine
# would meet it: its files, its computed dependencies, desktop entry, MIME type,
# manual pages, lintian (errors fail, warnings are listed), and the programs
# run from the unpacked package.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR VERSION BUILT_VELKOR_DUMP
set -euo pipefail

build=$1 source=$2 version=$3 builtDump=$4
package=velkor-decoder
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velkor-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

echo "== building the package"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    exit 1
fi
deb=$(ls "$scratch"/out/${package}_*.deb)
echo "$deb"

echo "== contents"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/contents"
expected="/usr/bin/velkor-decoder /usr/bin/velkor-dump /usr/bin/velkor-telemetry /usr/bin/velkor-server
/usr/share/applications/$package.desktop /usr/share/applications/velkor-telemetry.desktop
/usr/share/mime/packages/$package.xml
/usr/share/icons/hicolor/scalable/apps/$package.svg
/usr/share/man/man1/velkor-decoder.1.gz /usr/share/man/man1/velkor-dump.1.gz
/usr/share/man/man1/velkor-telemetry.1.gz /usr/share/man/man1/velkor-server.1.gz
/lib/systemd/system/velkor-server.service /etc/velkor-server/velkor-server.conf
/usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.Debian.gz"
for size in 16 32 48 64 128 256; do
    expected="$expected /usr/share/icons/hicolor/${size}x$size/apps/$package.png"
done
for file in $expected; do
    grep -qxF "$file" "$scratch/contents" && pass "$file" || fail "missing $file"
done
# Only programs, shared data and the server's unit and settings: no headers,
# libraries or /usr/local.
stray=$(grep -v '/$' "$scratch/contents" |
    grep -vE '^/usr/(bin|share)/|^/lib/systemd/system/velkor-server\.service$|^/etc/velkor-server/' || true)
[ -z "$stray" ] && pass "nothing outside /usr/bin, /usr/share and the server's unit and settings" ||
    fail "unexpected files: $stray"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -f "$deb"
[ "$(field Package)" = "$package" ] && pass "Package" || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] && pass "Version $version" || fail "Version is $(field Version), not $version"
[ "$(field Section)" = hamradio ] && pass "Section" || fail "Section is $(field Section)"
depends=$(field Depends)
# Computed by dpkg-shlibdeps: the libraries the programs link, with the
# lowest versions their symbols need.
for dep in 'libqt6widgets6 \(>= ' 'libqcustomplot2.1-qt6 \(>= ' 'libqt6svg6 \(>= ' 'libqt6core6 \(>= ' 'libjpeg62-turbo \(>= ' 'libcurl4 \(>= ' 'libsodium23 \(>= ' 'libc6 \(>= ' 'libstdc\+\+6 \(>= '; do
    echo "$depends" | grep -qE "(^|, )$dep" && pass "Depends has $dep" || fail "Depends lacks $dep"
done

echo "== unpacked"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

for entry in $package velkor-telemetry; do
    desktop-file-validate "$share/applications/$entry.desktop" &&
        pass "desktop-file-validate $entry" || fail "desktop-file-validate $entry"
done
# The telemetry window opens captures from a file manager.
grep -qx 'Exec=velkor-telemetry %F' "$share/applications/velkor-telemetry.desktop" &&
    grep -qx 'MimeType=application/x-kiss-capture;' "$share/applications/velkor-telemetry.desktop" &&
    pass "velkor-telemetry opens captures (%F, application/x-kiss-capture)" ||
    fail "velkor-telemetry.desktop does not open captures"

for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/$package.png
    file "$png" | grep -q "PNG image data, $size x $size," && pass "icon ${size}x$size" ||
        fail "icon ${size}x$size: $(file -b "$png")"
done
xmllint --noout "$share/icons/hicolor/scalable/apps/$package.svg" && pass "scalable icon" || fail "scalable icon"

# The MIME type as a file manager sees it: a capture named in capitals too.
xmllint --noout "$share/mime/packages/$package.xml" || fail "MIME XML is not well formed"
mkdir -p "$scratch/xdg/mime/packages"
cp "$share/mime/packages/$package.xml" "$scratch/xdg/mime/packages/"
update-mime-database "$scratch/xdg/mime" >"$scratch/mime.log" 2>&1 || fail "update-mime-database"
for name in pass1.kss PASS2.KSS Pass3.Kss; do
    printf '\300\000\300' >"$scratch/$name"
    type=$(XDG_DATA_HOME=$scratch/none XDG_DATA_DIRS=$scratch/xdg:/usr/share \
        gio info -a standard::content-type "$scratch/$name" | sed -n 's/.*content-type: //p')
    [ "$type" = application/x-kiss-capture ] && pass "$name is $type" || fail "$name is '$type'"
done

for program in velkor-decoder velkor-dump velkor-telemetry velkor-server; do
    page=$share/man/man1/$program.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] && pass "man page $program" || fail "man page $program: $warnings"
    lexgrog "$page" | grep -q "\"$program - " && pass "whatis entry $program" ||
        fail "whatis entry $program: $(lexgrog "$page")"
done

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 &&
    pass "lintian: no errors" || fail "lintian found errors"
cat "$scratch/lintian.log"
echo "lintian warnings: $(grep -c '^W: ' "$scratch/lintian.log" || true)"

echo "== programs run from the unpacked package"
for program in velkor-decoder velkor-dump velkor-telemetry velkor-server; do
    missing=$(ldd "$root/usr/bin/$program" | grep 'not found' || true)
    [ -z "$missing" ] && pass "$program finds its libraries" || fail "$program: $missing"
done
dump=$root/usr/bin/velkor-dump
"$dump" --help >"$scratch/help.txt" && grep -q -- '--format' "$scratch/help.txt" &&
    pass "velkor-dump --help" || fail "velkor-dump --help"

samples=$(ls "$source"/samples/*.kss 2>/dev/null || true)
if [ -z "$samples" ]; then
    echo "SKIP: no sample capture in samples/ yet, velkor-dump not run on one"
fi
for sample in $samples; do
    for format in text csv json; do
        if LC_ALL=C "$dump" --format=$format "$sample" >"$scratch/installed.out" &&
            LC_ALL=C "$builtDump" --format=$format "$sample" >"$scratch/built.out" &&
            [ -s "$scratch/installed.out" ] && cmp -s "$scratch/installed.out" "$scratch/built.out"; then
            pass "velkor-dump --format=$format $(basename "$sample"): $(wc -l <"$scratch/installed.out") lines, as built"
        else
            fail "velkor-dump --format=$format $(basename "$sample") from the package"
        fi
    done
done

# The window program keeps running its event loop until timeout stops it (124).
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/velkor-decoder" >"$scratch/window.log" 2>&1 || status=$?
[ "$status" = 124 ] && pass "velkor-decoder starts and runs" ||
    fail "velkor-decoder ended with status $status: $(cat "$scratch/window.log")"

status=0
HOME=$scratch QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/velkor-telemetry" $samples >"$scratch/telemetry.log" 2>&1 ||
    status=$?
[ "$status" = 124 ] && pass "velkor-telemetry starts and runs" ||
    fail "velkor-telemetry ended with status $status: $(cat "$scratch/telemetry.log")"

echo "== the windows under X, from the unpacked package"
shot=$build/packaging/installed-window.png
wmClass=$(sed -n 's/^StartupWMClass=//p' "$share/applications/$package.desktop")
# The window goes to the X server even where tests run Qt offscreen.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x720x24" "$(dirname "$0")/window-check.sh" \
    "$root/usr/bin/velkor-decoder" "$wmClass" "$shot" && pass "icon and splash ($shot)" ||
    fail "icon and splash under X ($shot)"
shot=$build/packaging/installed-telemetry.png
wmClass=$(sed -n 's/^StartupWMClass=//p' "$share/applications/velkor-telemetry.desktop")
# With the sample open it shows a table and a plot: far more than a few colours.
QT_QPA_PLATFORM=xcb HOME=$scratch xvfb-run -a -s "-screen 0 1024x768x24" \
    "$(dirname "$0")/window-check.sh" "$root/usr/bin/velkor-telemetry" "$wmClass" "$shot" 600 $samples &&
    pass "velkor-telemetry: icon and plot ($shot)" || fail "velkor-telemetry under X ($shot)"

echo "== $failures failure(s)"
[ "$failures" = 0 ]
