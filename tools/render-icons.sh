#!/usr/bin/env bash
# Renders the program's icon, ui/resources/icons/quorvel.svg, to the PNG sizes
# that the desktop's icon theme and the window use. Run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64 128 256; do
  mkdir -p "ui/resources/icons/${size}"
  convert -background none -density 384 ui/resources/icons/quorvel.svg -resize "${size}x${size}" \
    "PNG32:ui/resources/icons/${size}/quorvel.png"
done
