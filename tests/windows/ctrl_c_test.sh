#!/usr/bin/env bash
# Ctrl+C typed at quorvel-batch.exe's console while it reads a large
# source: the run stops, that source leaves nothing behind, the one before
# it stays written, the report says so and the status is 130. The console is
# a pseudo-terminal (script), which Wine's console reads the keystroke from.
#
# Usage: ctrl_c_test.sh WINDOWS_BATCH WINE_RUN
set -u
batch=$(realpath -e -- "$1") || exit 1
wine_run=$(realpath -e -- "$2") || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$work/wine-prefix} LANG=C.UTF-8 LC_ALL=C.UTF-8

mkdir "$work/src" "$work/out"
printf 'one\r\n' >"$work/src/1.txt"
truncate -s 64G "$work/src/2.txt"  # sparse: long to read, no room taken
printf 'three\r\n' >"$work/src/3.txt"

# The key is typed once the first output is in place, while 2.txt is read.
{
  for _ in $(seq 600); do
    [ -e "$work/out/r_1.txt" ] && break
    sleep 0.1
  done
  sleep 1
  printf '\003'
  # The terminal stays open until the program has ended.
  for _ in $(seq 300); do
    grep -q 'COMMAND_EXIT_CODE' "$work/console" 2>/dev/null && break
    sleep 0.1
  done
} | script -qfec "cd '$work/out' && '$wine_run' '$batch' --jobs 1 --start-column 5 --length 20 --prefix r_ ../src" \
  "$work/console" >/dev/null 2>&1
status=$?

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
[ "$status" -eq 130 ] || fail "exit status $status, expected 130"
# What the console showed, without the terminal's control sequences (Wine's
# console moves the cursor over a blank).
shown=$(sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console" | tr -d '\r')
grep -q '收到Ctrl+C，已停止，未处理 2 个文件' <<<"$shown" || fail "the console showed: $shown"
grep -q '找到 3 个文件，写入 1 个，跳过 0 个' <<<"$shown" || fail "no summary: $shown"
[ "$(cat "$work/out/r_1.txt" 2>/dev/null)" = $'\r' ] || fail "r_1.txt was not written whole"
names=$(ls -A "$work/out")
[ "$names" = r_1.txt ] || fail "the output folder holds: $names"
exit $failed
