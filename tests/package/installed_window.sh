#!/usr/bin/env bash
# The installed window program opens on the working directory, not on its
# bin folder: started without a folder from a directory holding 1.txt, with
# the prefix r_ typed and 执行 pressed, it writes r_1.txt there.
#
# usage: installed_window.sh PROGRAM   (the installed program, e.g. /usr/bin/quorvel)
set -euo pipefail
program=$1

work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
require_x_session
start_xvfb

mkdir "$work/texts"
printf 'a\r\n' >"$work/texts/1.txt"
(cd "$work/texts" && exec "$program") >"$work/app.log" 2>&1 &
app=$!
wait_for_window
type_prefix_and_run r_
wait_for_done "running"
[ -f "$work/texts/r_1.txt" ] ||
  fail "the installed program did not list its working directory; it holds: $(ls "$work/texts")"
echo "installed window: opens on the working directory"
