#!/usr/bin/env bash
# Fails when the engine's includes run in a circle.
#
#   include_graph.sh ENGINE_FOLDER
#
# A module is a header and its source file (foo.h and foo.cpp), or a kernel's
# own header in internal/. Every include of one of the engine's own headers
# is an arrow from the including module to the included one; tsort fails on
# a loop, so the modules stand in layers, each including only those below.
# Prints the modules from the lowest layer up.
set -euo pipefail
cd "$1"
arrows=$(
  for file in *.h *.cpp internal/*.h internal/*.inc; do
    from=$(basename "${file%.*}")
    echo "$from $from"
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | while read -r included; do
      [ -e "$included" ] || [ -e "internal/$included" ] || continue  # not the engine's own
      echo "$(basename "${included%.*}") $from"
    done
  done
)
loops=$(tsort <<<"$arrows" 2>&1 >/dev/null) || true
if [ -n "$loops" ]; then
  echo "the engine's includes run in a circle:" >&2
  echo "$loops" >&2
  exit 1
fi
tsort <<<"$arrows" | paste -sd ' '
