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

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (tools/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb=
app=
cleanup() {
  set +e
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  quorvel: /' "$work/app.log" >&2
  exit 1
}

wait_for() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb

# The program lists the folder it stands in: give it one with a source.
mkdir "$work/folder"
cp "$program" "$work/folder/quorvel"
printf 'a\r\n' >"$work/folder/1.txt"
(cd "$work/folder" && exec ./quorvel) >"$work/app.log" 2>&1 &
app=$!

find_window() { window=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
wait_for find_window || fail "the window did not appear"
"$close_window" "$window" || fail "could not ask the window to close"

ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for ended || fail "the program did not end after its window was closed"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
