#!/usr/bin/env bash
# Screenshots of the window in Chinese (LANG=zh_CN.UTF-8) on a virtual X
# display: the report of a run whose outputs cannot be written (its buttons
# and the system's reason in Chinese) and the folder dialog. For looking at,
# not a test.
#
# usage: chinese_shots.sh PROGRAM OUT_DIR   (writes report.png and folder-dialog.png)
set -euo pipefail

program=$(realpath "$1")
out=$(realpath -m "$2")

work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
source "$(dirname "$0")/../support/zh_locale.sh"
require_tools Xvfb xdotool import
ensure_zh_locale
start_xvfb
mkdir -p "$out" "$work/资料"
for i in $(seq 21); do printf 'x\r\n' >"$work/资料/$i.txt"; done

unset LC_ALL LC_MESSAGES LANGUAGE
(cd "$work" && LANG=zh_CN.UTF-8 exec "$program" "$work/资料") >"$work/app.log" 2>&1 &
app=$!
wait_for_window
main=$window

# The prefix names a folder that does not exist: every output is refused.
type_prefix_and_run 'missing/'
sleep 1.5
import -window root -strip "$out/report.png"
xdotool key Return  # closes the report
sleep 0.5

xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 100 88 click 1  # 定位文件夹...
sleep 1.5
import -window root -strip "$out/folder-dialog.png"
echo "screenshots: $out/report.png $out/folder-dialog.png"
