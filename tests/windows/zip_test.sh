#!/usr/bin/env bash
# The portable zip as cpack makes it: the build's files in one top folder, the
# read-me readable by Notepad (UTF-8 with a mark, CR LF), and the program
# runs from the unpacked folder without anything beside it.
#
# Usage: zip_test.sh BUILD_DIR VERSION WINE_RUN FILE...
set -euo pipefail
build=$1 version=$2 wine_run=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$work/wine-prefix}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" || { cat "$work/cpack.log" >&2; exit 1; }
name=quorvel-$version-windows-x64
zip=$work/out/$name.zip
[ -f "$zip" ] || { echo "FAIL: no $name.zip" >&2; exit 1; }
listing=$(cmake -E tar tf "$zip" | sort)
want=$(printf "$name/%s\n" "$@" | sort)
[ "$listing" = "$want" ] || { echo "FAIL: the zip holds: $listing" >&2; exit 1; }

(cd "$work" && cmake -E tar xf "$zip")
readme=$work/$name/说明.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || { echo "FAIL: the read-me has no mark" >&2; exit 1; }
if grep -qv $'\r$' "$readme"; then echo "FAIL: a line of the read-me does not end with CR LF" >&2; exit 1; fi
cmp -s <(tr -d '\r' <"$work/$name/LICENSE.txt") "$(dirname "$0")/../../LICENSE" || { echo "FAIL: LICENSE.txt" >&2; exit 1; }

shown=$(cd "$work/$name" && "$wine_run" quorvel-batch.exe --version) || { echo "FAIL: --version failed" >&2; exit 1; }
[ "$(head -1 <<<"$shown" | tr -d '\r')" = "quorvel-batch $version" ] || { echo "FAIL: --version said: $shown" >&2; exit 1; }
