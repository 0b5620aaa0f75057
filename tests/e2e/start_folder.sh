#!/usr/bin/env bash
# Where the window opens, on a virtual X display. Each case starts the
# program from a working directory of its own, types the prefix r_, presses
# 执行 and finds which sources were listed by the outputs' names and where
# they were written:
#   quorvel FOLDER           lists FOLDER and writes beside the sources;
#   a copied program         lists its own folder and writes to the working directory;
#   the installed program    lists the working directory and writes there;
#   a folder that cannot be read is reported in a box over the window.
# INSTALLED is the window program built for an install bin folder that is its
# own folder.
#
# usage: start_folder.sh PROGRAM INSTALLED
set -euo pipefail

program=$(realpath "$1")
installed=$(realpath "$2")

work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
require_x_session
start_xvfb

# Starts `$@` in the folder $1 (the rest is the command), runs it with the
# prefix r_ and closes it again.
run_window() {
  local cwd=$1
  shift
  (cd "$cwd" && exec "$@") >"$work/app.log" 2>&1 &
  app=$!
  wait_for_window
  type_prefix_and_run r_
  wait_for_done "running in $*"
  [ -n "$(expected_output)" ] || fail "no output after the run in $*"
  kill "$app" && wait "$app" 2>/dev/null || true
  app=
}

# Lists the r_ files of the named folders, each as folder:name.
outputs() {
  for folder in "$@"; do
    (cd "$folder" && ls r_* 2>/dev/null | sed "s|^|$(basename "$folder"):|") || true
  done | tr '\n' ' '
}

mkdir "$work/sources" "$work/elsewhere" "$work/copied" "$work/installed"
printf 'a\r\n' >"$work/sources/1.txt"

# quorvel FOLDER, started elsewhere.
expected_output() { ls "$work/sources/r_1.txt" 2>/dev/null; }
run_window "$work/elsewhere" "$program" "$work/sources"
[ "$(outputs "$work/sources" "$work/elsewhere")" = "sources:r_1.txt " ] ||
  fail "quorvel FOLDER wrote: $(outputs "$work/sources" "$work/elsewhere")"
rm "$work/sources/r_1.txt"

# A copy of the program beside its sources, started elsewhere without a folder.
cp "$program" "$work/copied/quorvel"
printf 'b\r\n' >"$work/copied/2.txt"
expected_output() { ls "$work/elsewhere/r_2.txt" 2>/dev/null; }
run_window "$work/elsewhere" "$work/copied/quorvel"
[ "$(outputs "$work/copied" "$work/elsewhere")" = "elsewhere:r_2.txt " ] ||
  fail "the copied program wrote: $(outputs "$work/copied" "$work/elsewhere")"
rm "$work/elsewhere/r_2.txt"

# The installed program, with a source beside it and one in the working directory.
printf 'c\r\n' >"$(dirname "$installed")/3.txt"
printf 'd\r\n' >"$work/installed/4.txt"
trap 'rm -f "$(dirname "$installed")"/3.txt "$(dirname "$installed")"/r_*; x_session_cleanup' EXIT
expected_output() { ls "$work/installed/r_4.txt" 2>/dev/null; }
run_window "$work/installed" "$installed"
[ "$(outputs "$(dirname "$installed")" "$work/installed")" = "installed:r_4.txt " ] ||
  fail "the installed program wrote: $(outputs "$(dirname "$installed")" "$work/installed")"
# A folder that cannot be read is reported once the window manager has
# placed the window, in a box over it.
"$program" "$work/gone" >"$work/app.log" 2>&1 &
app=$!
wait_for_window
atspi named "$app" alert Quorvel || fail "the missing folder was not reported"
# Sets $x $y $w $h to the X window's place on the screen.
place() { eval "$(xdotool getwindowgeometry --shell "$1")"; x=$X y=$Y w=$WIDTH h=$HEIGHT; }
box=
for id in $(xdotool search --onlyvisible --name '^Quorvel$'); do
  xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q DIALOG && box=$id
done
[ -n "$box" ] || fail "the report's box is not on screen"
place "$box"; cx=$((x + w / 2)) cy=$((y + h / 2))
place "$window"
(( cx >= x && cx < x + w && cy >= y && cy < y + h )) ||
  fail "the report's box is centred at $cx,$cy, outside the window at $x,$y ${w}x$h"
echo "PASS"
