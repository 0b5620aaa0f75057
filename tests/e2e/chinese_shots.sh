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
require_x_session import
ensure_zh_locale
start_xvfb
mkdir -p "$out" "$work/资料"
for i in $(seq 21); do printf 'x\r\n' >"$work/资料/$i.txt"; done

unset LC_ALL LC_MESSAGES LANGUAGE
(cd "$work" && LANG=zh_CN.UTF-8 exec "$program" "$work/资料") >"$work/app.log" 2>&1 &
app=$!
wait_for_window
main=$window

# Whether $1 windows named Quorvel are shown (the main window, a report, a
# dialog).
shown() { [ "$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | wc -l)" -eq "$1" ]; }

# Saves the screen to $1 once two looks at it 0.2 s apart are the same: what
# was just shown is drawn, a folder list filled in.
settled_shot() {
  import -window root -strip "$1"
  for _ in $(seq 100); do
    sleep 0.2
    import -window root -strip "$work/again.png"
    cmp -s "$1" "$work/again.png" && return 0
    mv "$work/again.png" "$1"
  done
  fail "the screen did not settle for $1"
}

# The prefix names a folder that does not exist: every output is refused.
type_prefix_and_run 'missing/'
atspi named "$app" alert Quorvel || fail "the report did not open"
wait_for shown 2 || fail "the report is not shown"
settled_shot "$out/report.png"
xdotool key Return  # closes the report
wait_for shown 1 || fail "the report did not close"

xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 100 88 click 1  # 定位文件夹...
atspi named "$app" dialog Quorvel || fail "the folder dialog did not open"
wait_for shown 2 || fail "the folder dialog is not shown"
settled_shot "$out/folder-dialog.png"
echo "screenshots: $out/report.png $out/folder-dialog.png"
