#!/usr/bin/env bash
# quorvel-batch.exe under Wine against the Linux quorvel-batch, on the same
# folders with the same arguments: the same exit status, the same report
# lines and summary (Windows' end in CR LF, and a redirected stream that
# begins a file starts with a byte-order mark), and byte-identical outputs.
# Where a report holds the system's text for an error, the two systems word
# it differently: there the lines are compared up to that text.
#
# Usage: compare_with_linux.sh LINUX_BATCH WINDOWS_BATCH WINE_RUN
set -u
export LC_ALL=C.UTF-8 LANG=C.UTF-8

linux=$(realpath -e -- "$1") || exit 1
windows=$(realpath -e -- "$2") || exit 1
wine_run=$(realpath -e -- "$3") || exit 1
source "$(dirname "$0")/../support/wine.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$work/wine-prefix}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The sources: the same text in GBK, UTF-8 with and without a mark, UTF-16
# both ways, under Chinese names, one name outside code page 936 (Korean),
# lines ended by CR LF, CR alone and with an LF inside; beside them what is
# not listed (a folder named .txt, a hidden file, another extension).
src=$work/src
mkdir -p "$src/子文件夹.txt"
printf '\xb5\xda\xd2\xbb\xd0\xd0\r\n\xb5\xda\xb6\xfe\xd0\xd0abc\r\n\xb5\xda\xc8\xfd\xd0\xd0def\r\n\xd6\xd0' >"$src/1.txt"
printf 'a1\r\nb2\rc3\nd4\r\n' >"$src/10.txt"
printf 'only line' >"$src/9.txt"
printf '\xe6\xa0\x87\xe9\xa2\x98\r\n\xe6\xb1\x89\xe5\xad\x97ab\xe4\xb8\xad\xe6\x96\x87\r\n\xf0\x9f\x98\x80xyz\r\n' >"$src/中文.txt"
printf '\xef\xbb\xbf\xe6\xa0\x87\xe9\xa2\x98\r\n\xe7\xac\xac\xe4\xba\x8c\xe8\xa1\x8c\r\n' >"$src/2 标记.txt"
printf '\xff\xfe\x07\x68\x98\x98\r\0\n\0\x49\x6c\x57\x5b\x61\0\x62\0\r\0\n\0' >"$src/3.txt"
printf '\xfe\xff\x68\x07\x98\x98\0\r\0\n\x6c\x49\x5b\x57\0a\0b\0\r\0\n' >"$src/4.TXT"
printf '\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\r\n\xeb\x91\x98\xec\xa7\xb8\r\n' >"$src/한국어.txt"
printf 'hidden\r\n' >"$src/.hidden.txt"
printf 'notes\r\n' >"$src/notes.md"

# run NAME PROGRAM ARGS...: runs in $work/NAME (made anew, holding an empty
# folder 出), with standard output to a file and standard error to a pipe;
# leaves NAME.status, NAME.out and NAME.err.
run() {
  local name=$1 program=$2
  shift 2
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name/出"
  local command=("$linux")
  [ "$program" = windows ] && command=("$wine_run" "$windows")
  (
    cd "$work/$name" || exit 99
    "${command[@]}" "$@" 2>&1 >"$work/$name.out" | cat >"$work/$name.err"
    exit "${PIPESTATUS[0]}"
  )
  echo $? >"$work/$name.status"
}

# The Windows stream as Linux writes it: no mark, LF line ends. A mark is
# required on standard output (a file it began), none on the pipe.
as_linux() {
  local file=$1 marked=$2
  if [ "$marked" = yes ] && [ -s "$file" ] && [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
    fail "$file: no byte-order mark"
  fi
  if [ "$marked" = no ] && [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" = efbbbf ]; then
    fail "$file: a byte-order mark on a pipe"
  fi
  sed '1s/^\xef\xbb\xbf//; s/\r$//' "$file"
}

# compare WHAT ARGS...: both programs on the same arguments.
compare() {
  local what=$1
  shift
  run linux linux "$@"
  run windows windows "$@"
  local shown="$what ($*)"
  [ "$(cat "$work/linux.status")" = "$(cat "$work/windows.status")" ] ||
    fail "$shown: exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows"
  as_linux "$work/windows.out" yes | cmp -s - "$work/linux.out" ||
    fail "$shown: standard output differs: $(as_linux "$work/windows.out" yes | cat -v) against $(cat -v "$work/linux.out")"
  # Report lines: up to the system's own text of an error, which follows
  # "无法…：".
  local cut='s/\(无法[^：]*：\).*$/\1/'
  as_linux "$work/windows.err" no | sed "$cut" >"$work/windows.lines"
  sed "$cut" "$work/linux.err" >"$work/linux.lines"
  cmp -s "$work/windows.lines" "$work/linux.lines" ||
    fail "$shown: reports differ: $(cat -v "$work/windows.lines") against $(cat -v "$work/linux.lines")"
  diff -r "$work/linux" "$work/windows" >"$work/diff" 2>&1 || fail "$shown: outputs differ: $(head -5 "$work/diff")"
  find "$work/linux" -type f | grep -q . || [ -s "$work/linux.out" ] || [ "$(cat "$work/linux.status")" != 0 ] ||
    fail "$shown: no output at all"
}

# One server for all the runs, rather than one started for each.
"$wine_run" "$windows" --version >/dev/null
"$wineserver" -p5

compare "the defaults" ../src
compare "lines and characters" --start-line 2 --end-line 3 --start-column 2 --length 3 --prefix r_ ../src
compare "to the ends" --start-line=2 --start-column=3 --prefix=输出_ ../src
compare "an empty start line and end line 1" --end-line 1 --length 1 --prefix "前缀 " ../src
compare "a length of 0" --start-column 1 --length 0 --prefix z_ ../src
compare "fractions and exponents" --start-line 1.5 --end-line 2e0 --start-column '&H2' --length 2.5 --prefix f_ ../src
compare "one worker" --jobs 1 --start-line 2 --prefix j_ ../src
compare "the report as TSV" --report=tsv --start-line 2 --length 2 --prefix t_ ../src
compare "an output folder" --prefix 出/ ../src
compare "a missing output folder" --prefix missing/ ../src
compare "a negative length" --length -1 ../src
compare "an unknown option" --bogus ../src
compare "a missing folder" ../no-such-folder
# Outputs that would replace the sources: refused, the sources kept.
sum_before=$(cd "$src" && find . -type f -print0 | sort -z | xargs -0 md5sum)
compare "the sources' own names" --prefix ../src/ ../src
[ "$sum_before" = "$(cd "$src" && find . -type f -print0 | sort -z | xargs -0 md5sum)" ] || fail "a source changed"

# The same help, and the same version and instruction set.
compare "--help" --help
compare "--version" --version

[ "$failures" -eq 0 ] || {
  echo "$failures comparisons failed" >&2
  exit 1
}
