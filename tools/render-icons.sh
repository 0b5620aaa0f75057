#!/usr/bin/env bash
# Renders the program's icon, ui/resources/icons/quorvel.svg, to the PNG sizes
# that the desktop's icon theme and the window use, and to the Windows icon
# that holds all of them (ui/win32/quorvel.ico). Run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64 128 256; do
  mkdir -p "ui/resources/icons/${size}"
  convert -background none -density 384 ui/resources/icons/quorvel.svg -resize "${size}x${size}" \
    "PNG32:ui/resources/icons/${size}/quorvel.png"
done
convert $(for size in 16 24 32 48 64 128 256; do echo "ui/resources/icons/${size}/quorvel.png"; done) ui/win32/quorvel.ico
