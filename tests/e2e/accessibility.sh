#!/usr/bin/env bash
# The window through a screen reader's eyes, on a virtual X display with the
# accessibility bus (at-spi2-core) read by pyatspi: each control's role and
# name, plain descriptions, 处理完毕 announced after a run, and, over a long
# source, the named progress bar and the stop report as an alert. The
# checks are in accessibility_check.py.
#
# usage: accessibility.sh PROGRAM
set -euo pipefail

program=$(realpath "$1")

work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
require_x_session
start_xvfb
check() { /usr/bin/python3 "$(dirname "$0")/accessibility_check.py" "$@"; }

# A run that completes.
mkdir "$work/short" "$work/long"
printf 'a\r\n' >"$work/short/1.txt"
"$program" "$work/short" >"$work/app.log" 2>&1 &
app=$!
wait_for_window
check run "$app" || fail "the window of a run that completes"
kill "$app" && wait "$app" 2>/dev/null || true

# A run over 64 GiB of zeros (sparse: no disk space taken), stopped.
truncate -s 64G "$work/long/1.txt"
"$program" "$work/long" >"$work/app.log" 2>&1 &
app=$!
wait_for_window
check stop "$app" || fail "the window of a run that is stopped"
echo "PASS"
