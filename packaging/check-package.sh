#!/usr/bin/env bash
# Builds the .deb in a release build directory and checks it as a Debian 12
# desktop would take it:
#   packaging/check-package.sh [build dir]      (default: build/package)
# lintian reports no error; the desktop entry passes desktop-file-validate and
# the metainfo `appstreamcli validate --no-net`, and they name each other and
# an icon of the package; the manual page is there in English and Russian; the
# package depends on Qt's translations; the copyright file carries LICENSE; the packaged
# program answers --help, --version and an unknown option without a display.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/package}
app_id=io.github.skorvane.Skorvane

step() { printf -- '--- %s\n' "$*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

step "building the package in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/skorvane_*.deb
(cd "$build" && cpack >/dev/null)
debs=("$build"/skorvane_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single skorvane_*.deb: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "$deb, version $version"

step "lintian"
# Every tag is shown; an error fails. (As root lintian also says that it runs as root.)
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
[[ -f $desktop ]] || fail "the package has no usr/share/applications/$app_id.desktop"
[[ -f $metainfo ]] || fail "the package has no usr/share/metainfo/$app_id.metainfo.xml"

step "desktop-file-validate"
desktop-file-validate "$desktop"
for key in Name GenericName Comment Keywords; do
    grep -q "^$key=" "$desktop" || fail "the desktop entry has no $key"
done
for key in GenericName Comment Keywords; do
    grep -q "^$key\[ru\]=" "$desktop" || fail "the desktop entry has no $key[ru]"
done
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
    fail "the desktop entry's icon '$icon' is not in the package"

step "appstreamcli validate --no-net"
appstreamcli validate --no-net --explain "$metainfo"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

step "manual pages and Qt's Russian words"
for page in usr/share/man/man1/skorvane.1.gz usr/share/man/ru/man1/skorvane.1.gz; do
    [[ -f $root/$page ]] || fail "the package has no $page"
    zcat "$root/$page" | grep -q '^\.TH SKORVANE 1 .*"skorvane '"$version"'"' ||
        fail "$page does not describe version $version"
done
zcat "$root/usr/share/man/ru/man1/skorvane.1.gz" | grep -q '^\.SH ОПИСАНИЕ' ||
    fail "the Russian manual page is not in Russian"
dpkg-deb -f "$deb" Depends | grep -q 'qt6-translations-l10n' ||
    fail "the package does not depend on qt6-translations-l10n (Qt's Russian words)"

step "copyright"
copyright=$root/usr/share/doc/skorvane/copyright
[[ $(head -n1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in Debian's machine-readable format"
# The licence text in the copyright file, indentation and " ." lines undone.
licence=$(sed -n '/^License: /,/^[^ ]/{/^ /p}' "$copyright" | sed 's/^ //; s/^\.$//')
[[ $licence == "$(sed -n '/^Permission is hereby granted/,$p' "$repo/LICENSE")" ]] ||
    fail "the copyright file's licence text differs from LICENSE"

step "the packaged program without a display"
bash "$repo/tests/command_line_answers.sh" "$root/usr/bin/skorvane" "$version"

echo "package checks passed: $deb"
