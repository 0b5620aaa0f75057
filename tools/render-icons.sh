#!/usr/bin/env bash
# Renders the program's icon, packaging/icons/quorvel.svg, to the PNG sizes
# that the desktop's icon theme and the window use. Run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64 128 256; do
  mkdir -p "packaging/icons/${size}"
  convert -background none -density 384 packaging/icons/quorvel.svg -resize "${size}x${size}" \
    "PNG32:packaging/icons/${size}/quorvel.png"
done
