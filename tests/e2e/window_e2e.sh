#!/usr/bin/env bash
# The window as a user meets it, on a virtual X display: the program stands
# in a folder with 1.txt, 2.txt and 10.txt and is started there through a
# link from another folder; the ranges and the prefix are typed through the
# focus order, "执行" is pressed from the keyboard, and the outputs' bytes are
# checked. Saves a screenshot of the window when given a path.
#
# usage: window_e2e.sh PROGRAM [SCREENSHOT.png]
set -euo pipefail

program=$(realpath "$1")
screenshot=${2:+$(realpath -m "$2")}

work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
require_x_session import
start_xvfb

# The sources, in code page 936: 1.txt holds 第一行 / 甲乙丙丁 / ab12 / xy / 末行.
folder=$work/folder
mkdir "$folder" "$work/link"
cp "$program" "$folder/quorvel"
ln -s ../folder/quorvel "$work/link/quorvel"
printf '\xb5\xda\xd2\xbb\xd0\xd0\r\n\xbc\xd7\xd2\xd2\xb1\xfb\xb6\xa1\r\nab12\r\nxy\r\n\xc4\xa9\xd0\xd0\r\n' >"$folder/1.txt"
printf 'one\r\ntwo\r\nthree\r\nfour\r\nfive' >"$folder/2.txt"
printf '10\r\n' >"$folder/10.txt"

(cd "$folder" && exec "$work/link/quorvel") >"$work/app.log" 2>&1 &
app=$!

wait_for_window

eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 404 ] && [ "$HEIGHT" = 388 ] || fail "window is ${WIDTH}x${HEIGHT}, not 404x388"

# Fixed-size for the window manager: equal minimum and maximum sizes, and
# neither the resize function nor resize handles in the Motif hints.
size_hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'minimum size: 404 by 388' <<<"$size_hints" && grep -q 'maximum size: 404 by 388' <<<"$size_hints" ||
  fail "size hints: $size_hints"
read -r _ _ flags functions decorations _ < <(xprop -id "$window" _MOTIF_WM_HINTS | tr -d ',')
(( (flags & 1) && !(functions & 2) && !(decorations & 4) )) ||
  fail "Motif hints offer resizing: flags $flags, functions $functions, decorations $decorations"

activate_window
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 60 "$1"; }

# The focus starts in the folder box; Tab goes on to 定位文件夹..., 执行 and
# the start line. Typed letters and minus signs are discarded on the way.
keys Tab Tab Tab
wait_for_focus 起始行 "going to the start line"
type_text 'a2-'
wait_for_text 起始行 2 "typing the start line"
keys Tab      # end line: its "*" is selected and replaced
wait_for_focus 结束行 "going to the end line"
type_text '4'
wait_for_text 结束行 4 "typing the end line"
keys Tab      # start character
wait_for_focus 起始字符 "going to the start character"
type_text 'x3.'
wait_for_text 起始字符 3 "typing the start character"
keys Tab Tab  # the length keeps its "*"; on to the prefix
wait_for_focus 保存前缀 "going to the prefix"
wait_for_text 长度 '*' "passing the length"
type_text 'r_'
wait_for_text 保存前缀 r_ "typing the prefix"
keys Tab Tab Tab  # past the folder box and 定位文件夹... to 执行
wait_for_focus 执行 "going to 执行"
keys space

outputs_written() { [ -f "$folder/r_1.txt" ] && [ -f "$folder/r_2.txt" ] && [ -f "$folder/r_10.txt" ]; }
wait_for_done "running"
outputs_written || fail "no outputs after the run; folder holds: $(ls "$folder")"

# Lines 2 to 4 of each source, from the third character on, one CR LF each.
expect() {
  printf "$2" >"$work/expected"
  cmp "$work/expected" "$folder/$1" || fail "$1 holds $(od -An -tx1 "$folder/$1")"
}
expect r_1.txt '\xb1\xfb\xb6\xa1\r\n12\r\n\r\n'
expect r_2.txt 'o\r\nree\r\nur\r\n'
expect r_10.txt ''
[ "$(cd "$folder" && ls | tr '\n' ' ')" = "1.txt 10.txt 2.txt quorvel r_1.txt r_10.txt r_2.txt " ] ||
  fail "unexpected files: $(ls "$folder")"

if [ -n "$screenshot" ]; then
  mkdir -p "$(dirname "$screenshot")"
  import -window "$window" -strip -define png:compression-level=9 "$screenshot"
  echo "screenshot: $screenshot"
fi
kill -0 "$app" 2>/dev/null || fail "the program ended early"
echo "PASS"
