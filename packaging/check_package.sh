#!/usr/bin/env bash
# Checks a built fscene .deb as Debian and a desktop would see it: lintian with no error or
# warning (its manual pages, copyright and changelog among them), and a menu entry that
# desktop-file-validate passes and that a menu finds: under /usr/share/applications, with its
# command in /usr/bin and its icon under /usr/share/icons/hicolor.
#
#   packaging/check_package.sh build/release/fscene_VERSION_amd64.deb
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 PACKAGE.deb" >&2
    exit 2
fi
package=$1
if [ ! -f "$package" ]; then
    echo "check_package: no package $package" >&2
    exit 2
fi
failures=0
fail() {
    echo "check_package: $*" >&2
    failures=$((failures + 1))
}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

# lintian's exit code is 2 both when it finds what --fail-on names and when it cannot read the
# package; its findings, a line each, tell which.
status=0
findings=$(lintian --fail-on error,warning --display-info --color never "$package" \
    2>"$unpacked/lintian.stderr") || status=$?
if [ -n "$findings" ]; then
    echo "$findings"
fi
if echo "$findings" | grep -q -E '^[EW]: '; then
    fail "lintian reports errors or warnings (above)"
elif [ "$status" -ne 0 ]; then
    grep -v "running with root privileges" "$unpacked/lintian.stderr" >&2 || true
    fail "lintian failed with exit code $status"
fi

dpkg-deb -x "$package" "$unpacked/root"
unpacked=$unpacked/root

desktop=$unpacked/usr/share/applications/fscene.desktop
if [ ! -f "$desktop" ]; then
    fail "no menu entry: /usr/share/applications/fscene.desktop is not in the package"
else
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects fscene.desktop"
    entry() { sed -n "s/^$1=//p" "$desktop"; }
    command=$(entry Exec | cut -d' ' -f1)
    [ -x "$unpacked/usr/bin/$command" ] || fail "the menu's command $command is not in /usr/bin"
    icon=$(entry Icon)
    for file in scalable/apps/$icon.svg 64x64/apps/$icon.png; do
        [ -f "$unpacked/usr/share/icons/hicolor/$file" ] ||
            fail "the menu's icon $icon has no /usr/share/icons/hicolor/$file"
    done
fi

[ "$failures" -eq 0 ] || exit 1
echo "check_package: lintian finds no error or warning; the menu entry, its command and icon are there"
