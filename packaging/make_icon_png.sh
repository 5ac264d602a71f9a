#!/bin/sh
# Remakes fscene-64.png, the window's and the menu's bitmap icon, from fscene.svg.
# Needs rsvg-convert (Debian's librsvg2-bin); run it after changing the SVG, and commit both.
set -eu
cd "$(dirname "$0")"
rsvg-convert --width 64 --height 64 --format png fscene.svg --output fscene-64.png
