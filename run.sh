#!/usr/bin/env bash
# Installs what is missing, builds a release and starts the program.
#
# Without a display (no $DISPLAY, no Wayland) the program runs for a few seconds on a virtual
# one (Xvfb with openbox): a screenshot of its window is saved, the window is closed through the
# window manager and the exit code checked. --update-readme-picture always does that, and also
# copies the screenshot to docs/screenshot.png, the README's picture.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/dependencies.sh

PROGRAM=build/release/app/fscene
SCREENSHOT=build/release/screenshot.png
SHOW_SECONDS=3

update_picture=no
case "${1:-}" in
"") ;;
--update-readme-picture) update_picture=yes ;;
*)
    echo "usage: $0 [--update-readme-picture]" >&2
    exit 2
    ;;
esac

has_display() {
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}

virtual=no
if ! has_display || [ "$update_picture" = yes ]; then
    virtual=yes
fi

packages=$BUILD_PACKAGES
[ "$virtual" = yes ] && packages="$packages $RUN_PACKAGES"
# shellcheck disable=SC2086 # a list of package names
install_packages $packages || exit 1

# The release preset builds no tests or benchmarks: those are ./test.sh's business.
cmake --preset release >/dev/null
cmake --build --preset release --target fscene

if [ "$virtual" = no ]; then
    exec "$PROGRAM"
fi

echo "No display: running the program on a virtual one for $SHOW_SECONDS seconds."
scripts/show_program.sh "$PROGRAM" "$SCREENSHOT" "$SHOW_SECONDS"
if [ "$update_picture" = yes ]; then
    mkdir -p docs
    cp "$SCREENSHOT" docs/screenshot.png
    echo "Copied to docs/screenshot.png"
fi
