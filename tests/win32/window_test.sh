#!/usr/bin/env bash
# Runs window_test.exe (the Win32 window made in its process) under Wine on
# a virtual X display with a window manager, in Chinese: the layout and
# focus cases at 144 and 192 dpi, then every case at 96 dpi. The run case
# goes over a folder of GBK, UTF-8 and UTF-16 sources with Chinese names,
# twice with different settings, and each time its outputs must be byte for
# byte those of the Linux build's quorvel-batch on the same sources.
#
#   window_test.sh WINDOW_TEST.exe QUORVEL.exe LINUX_QUORVEL_BATCH WINEPREFIX [SHOTS_DIR]
#
# With SHOTS_DIR, the screenshots of the window, the folder dialog, a report
# and the progress are saved there as PNG (docs/ holds the README's).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test_program=$(realpath "$1") program=$(realpath "$2") linux_batch=$(realpath -m "$3")
export WINEPREFIX=$(realpath -m "$4")
shots=${5:+$(realpath -m "$5")}
work=$(mktemp -d)
source "$here/../support/x_session.sh"
source "$here/../support/zh_locale.sh"
require_tools Xvfb openbox convert iconv
[ -x "$linux_batch" ] || fail "no Linux quorvel-batch at $linux_batch"
ensure_zh_locale
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
wine_run=$here/../../tools/wine-run.sh
source "$here/../support/wine.sh"
trap '"$wineserver" -k 2>/dev/null; x_session_cleanup' EXIT

# Room for the window at 192 dpi; openbox, which start_xvfb starts, gives the
# focus as on a desktop and draws the frames of the screenshots.
start_xvfb 1920x1440

# The sources: each encoding, Chinese names, CR and CR LF line ends.
src=$work/src
mkdir -p "$src"
text='第一行：标题
第二行，有中文和 ASCII text 123
第三行很长很长很长很长很长很长很长很长
短
第五行 end'
printf '%s\r\n' "$text" | iconv -f UTF-8 -t GBK >"$src/1 国标.txt"
printf '%s\r\n' "$text" >"$src/2 万国码.txt"
{ printf '\xef\xbb\xbf'; printf '%s\r' "$text"; } >"$src/3 带签名.txt"
{ printf '\xff\xfe'; printf '%s\r\n' "$text" | iconv -f UTF-8 -t UTF-16LE; } >"$src/4 小端.txt"
{ printf '\xfe\xff'; printf '%s\r\n' "$text" | iconv -f UTF-8 -t UTF-16BE; } >"$src/10 大端.txt"
printf 'ascii only\r\nsecond line\r\n' >"$src/中文名.txt"
: >"$src/空.txt"
printf 'not a source\r\n' >"$src/说明.dat"

# So many sources that a run lasts some seconds: its progress shows.
many=$work/many
mkdir -p "$many"
(cd "$many" && for i in $(seq 5000); do printf '第%d行\r\n' "$i" >"$i.txt"; done)

run_case() { # STEP, then window_test's arguments
  local step=$1
  shift
  echo "== $step"
  "$wine_run" "$test_program" --sources="$(windows_path "$src")" "$@" >"$work/step.log" 2>&1 ||
    { cat "$work/step.log" >&2; fail "$step"; }
  grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$work/step.log" || true
}

set_dpi() {
  "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    fail "could not set Wine's DPI to $1"
}

# 宋体, the window's font, is a Song face as on Chinese Windows (where it
# is SimSun): AR PL UMing, whose line is as high as SimSun's. Wine's own
# choice, a sans face with a taller line, would not be what users see.
for face in 宋体 SimSun; do
  "$wine_run" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d 'AR PL UMing CN' /f \
    >/dev/null 2>&1 || fail "could not map $face to AR PL UMing CN"
done

mkdir -p "$work/out-dpi"
for dpi in 144 192; do
  set_dpi "$dpi"
  run_case "layout and focus at $dpi dpi" --outputs="$(windows_path "$work/out-dpi")" --dpi="$dpi" \
    --gtest_filter='WindowTest.ControlsArePlaced*:WindowTest.FocusOrder*'
done
set_dpi 96

# Two settings, each compared with the Linux build's outputs.
compare_run() { # NAME START END COLUMN LENGTH PREFIX [more window_test arguments]
  local name=$1 s=$2 e=$3 c=$4 l=$5 p=$6
  shift 6
  mkdir -p "$work/win-$name" "$work/linux-$name"
  run_case "every case at 96 dpi, settings $name" --outputs="$(windows_path "$work/win-$name")" --dpi=96 \
    --run="$s,$e,$c,$l,$p" "$@"
  (cd "$work/linux-$name" && "$linux_batch" --start-line="$s" --end-line="$e" --start-column="$c" \
    --length="$l" --prefix="$p" "$src" >/dev/null 2>&1) || fail "the Linux quorvel-batch failed ($name)"
  diff -r "$work/win-$name" "$work/linux-$name" >"$work/diff" 2>&1 ||
    { cat "$work/diff" >&2; fail "the Windows window's outputs differ from the Linux build's ($name)"; }
  [ "$(ls "$work/win-$name" | wc -l)" -eq 7 ] || fail "expected 7 outputs ($name): $(ls "$work/win-$name")"
  echo "outputs identical to the Linux build's ($name): $(ls "$work/win-$name" | tr '\n' ' ')"
}
mkdir -p "$work/shots"
compare_run a 2 '*' 2 3 '输出_' --many="$(windows_path "$many")" --program="$(windows_path "$program")" \
  --shots="$(windows_path "$work/shots")"
compare_run b '' 3 '' '*' '二_' --gtest_filter='WindowTest.RunWrites*'

if [ -n "$shots" ]; then
  mkdir -p "$shots"
  for shot in window folder-dialog report progress; do
    convert "$work/shots/$shot.bmp" "$shots/win32-$shot.png"
  done
  echo "screenshots in $shots"
fi
