#!/usr/bin/env bash
# The window program from its start to a normal exit on a virtual X display:
# the window appears, is closed the way a window manager closes it, and the
# program ends with status 0. In the sanitizer build this is the run in which
# a leak or a fault of the window's code from start to exit is reported (and
# a report makes the status non-zero).
#
# usage: window_exit.sh PROGRAM CLOSE_WINDOW
set -euo pipefail

program=$(realpath "$1")
close_window=$(realpath "$2")

work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
require_x_session
start_xvfb

# The program lists the folder it stands in: give it one with a source.
mkdir "$work/folder"
cp "$program" "$work/folder/quorvel"
printf 'a\r\n' >"$work/folder/1.txt"
(cd "$work/folder" && exec ./quorvel) >"$work/app.log" 2>&1 &
app=$!

wait_for_window
"$close_window" "$window" || fail "could not ask the window to close"

ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for ended || fail "the program did not end after its window was closed"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
