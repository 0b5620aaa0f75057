#!/usr/bin/env bash
# quorvel-batch end to end, on small real folders.
# Usage: quorvel_batch_test.sh QUORVEL_BATCH VERSION
set -u
export LC_ALL=C

bin=$(realpath -e -- "$1") || exit 1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
io=$work/io
mkdir "$io"
failures=0
shown=""

fail() {
  echo "FAIL: quorvel-batch $shown: $*" >&2
  failures=$((failures + 1))
}

# 中文.txt in code page 936, and as reports show that name (not UTF-8).
chinese=$(printf '\xd6\xd0\xce\xc4.txt')
chinese_shown="'\\\\xd6\\\\xd0\\\\xce\\\\xc4.txt'"

# Four sources, in code page 936, and what must not be listed beside them.
make_sources() {
  mkdir -p "$1"
  printf '\xb5\xda\xd2\xbb\xd0\xd0\r\n\xb5\xda\xb6\xfe\xd0\xd0abc\r\n\xb5\xda\xc8\xfd\xd0\xd0def\r\n' >"$1/1.txt"
  printf 'a1\r\nb2\rc3' >"$1/10.txt"
  printf 'only line' >"$1/9.txt"
  printf '\xbc\xd7\xd2\xd2\xb1\xfb\r\n\xb6\xa1\xce\xec\xbc\xba\xb8\xfd\r\n' >"$1/$chinese"
  mkdir "$1/sub.txt"
  printf 'hidden\r\n' >"$1/.hidden.txt"
  printf 'notes\r\n' >"$1/notes.md"
}

# A fresh, empty working directory; its path is in $cwd.
fresh_cwd() {
  cwd=$(mktemp -d "$work/cwd.XXXXXX")
  cd "$cwd" || exit 1
}

# run ARGS...: runs quorvel-batch; $status, $io/out and $io/err hold the result.
run() {
  shown="$*"
  "$bin" "$@" >"$io/out" 2>"$io/err"
  status=$?
}

# expect STATUS OUT ERR ARGS...: OUT and ERR are printf formats of the exact
# standard output and standard error.
expect() {
  local want_status=$1 want_out=$2 want_err=$3
  shift 3
  run "$@"
  [ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
  printf -- "$want_out" >"$io/want-out"
  printf -- "$want_err" >"$io/want-err"
  cmp -s "$io/out" "$io/want-out" || fail "standard output was: $(cat -v "$io/out")"
  cmp -s "$io/err" "$io/want-err" || fail "standard error was: $(cat -v "$io/err")"
}

# expect_usage_error MESSAGE ARGS...: exit status 2, nothing on standard
# output, and on standard error the message, the synopsis and a pointer to
# --help.
expect_usage_error() {
  local message=$1
  shift
  run "$@"
  [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
  [ -s "$io/out" ] && fail "standard output was: $(cat -v "$io/out")"
  printf 'quorvel-batch: %s\n用法：quorvel-batch [选项] 文件夹\n请用“quorvel-batch --help”查看说明。\n' "$message" >"$io/want-err"
  cmp -s "$io/err" "$io/want-err" || fail "standard error was: $(cat -v "$io/err")"
}

# expect_bytes FILE FORMAT: the file holds exactly the bytes of the printf format.
expect_bytes() {
  printf -- "$2" >"$io/want-bytes"
  cmp -s -- "$1" "$io/want-bytes" || fail "$1 holds: $(cat -v -- "$1" 2>&1)"
}

# expect_names DIR FORMAT: the names in DIR, sorted, one per line.
expect_names() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort >"$io/names"
  printf -- "$2" >"$io/want-names"
  cmp -s "$io/names" "$io/want-names" || fail "$1 holds: $(cat -v "$io/names" | tr '\n' ' ')"
}

# A checksum of every file under a folder, to see that nothing changed.
tree_sum() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

src=$work/src
make_sources "$src"
src_sum=$(tree_sum "$src")

# --help, --version ---------------------------------------------------------
fresh_cwd
run --help
[ "$status" -eq 0 ] || fail "exit status $status"
[ -s "$io/err" ] && fail "standard error was: $(cat -v "$io/err")"
head -n 1 "$io/out" | grep -qx '用法：quorvel-batch \[选项\] 文件夹' || fail "no usage line: $(cat "$io/out")"
for option in --start-line --end-line --start-column --length --prefix --help --version; do
  grep -q -- "  $option " "$io/out" || fail "the usage text lacks $option"
done
# The second line names the instruction set the kernels run with: one no
# wider than QUORVEL_ISA asks for, the processor's widest when it asks for
# none or for an unknown one.
QUORVEL_ISA=scalar expect 0 "quorvel-batch $version\n指令集：scalar\n" "" --version
run --version
widest=$(sed -n 2p "$io/out")
printf '%s\n' "$widest" | grep -Eqx '指令集：(scalar|sse2|avx2)' || fail "no instruction set line: $(cat "$io/out")"
QUORVEL_ISA=bogus expect 0 "quorvel-batch $version\n$widest\n" "" --version
QUORVEL_ISA= expect 0 "quorvel-batch $version\n$widest\n" "" --version
if [ "$(uname -m)" = x86_64 ]; then
  QUORVEL_ISA=sse2 expect 0 "quorvel-batch $version\n指令集：sse2\n" "" --version
fi
expect_names "$cwd" ""

# A run: ranges of lines and characters --------------------------------------
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' \
  --start-line 2 --end-line 3 --start-column 2 --length 3 --prefix r_ "$src"
expect_names "$cwd" "r_1.txt\nr_10.txt\nr_9.txt\nr_$chinese\n"
expect_bytes r_1.txt '\xb6\xfe\xd0\xd0a\r\n\xc8\xfd\xd0\xd0d\r\n'
expect_bytes r_10.txt '2\r\n3\r\n'
expect_bytes r_9.txt ''
expect_bytes "r_$chinese" '\xce\xec\xbc\xba\xb8\xfd\r\n'
ranges=$cwd

# The same texts given as --name=TEXT give the same outputs.
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' \
  --start-line=2 --end-line=3 --start-column=2 --length=3 --prefix=r_ "$src"
diff -r "$ranges" "$cwd" >/dev/null || fail "--name=TEXT gave other outputs than --name TEXT"

# The defaults: every line whole, each ended by CR LF, names unchanged.
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' "$src"
expect_names "$cwd" "1.txt\n10.txt\n9.txt\n$chinese\n"
expect_bytes 1.txt '\xb5\xda\xd2\xbb\xd0\xd0\r\n\xb5\xda\xb6\xfe\xd0\xd0abc\r\n\xb5\xda\xc8\xfd\xd0\xd0def\r\n'
expect_bytes 10.txt 'a1\r\nb2\r\nc3\r\n'
expect_bytes 9.txt 'only line\r\n'
defaults=$cwd

# Empty texts are kept empty: an empty prefix and start column are the
# defaults, an empty end line is not "*" (it reads 0: only line 1).
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' --prefix "" --start-column "" "$src"
diff -r "$defaults" "$cwd" >/dev/null || fail "empty texts gave other outputs than the defaults"
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' --end-line "" "$src"
expect_bytes 1.txt '\xb5\xda\xd2\xbb\xd0\xd0\r\n'
expect_bytes 10.txt 'a1\r\n'
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' --end-line= "$src"
expect_bytes 9.txt 'only line\r\n'
expect_bytes "$chinese" '\xbc\xd7\xd2\xd2\xb1\xfb\r\n'

# Texts beginning with a minus sign, in both forms.
fresh_cwd
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' --prefix -a_ "$src"
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' --prefix=-b_ "$src"
expect_names "$cwd" "-a_1.txt\n-a_10.txt\n-a_9.txt\n-a_$chinese\n-b_1.txt\n-b_10.txt\n-b_9.txt\n-b_$chinese\n"
expect_bytes -a_10.txt 'a1\r\nb2\r\nc3\r\n'

# "--" ends the options, so a folder may begin with a minus sign.
fresh_cwd
make_sources "$cwd/-in"
expect 0 '找到 4 个文件，写入 4 个，跳过 0 个\n' '' --prefix d_ -- -in
expect_bytes d_10.txt 'a1\r\nb2\r\nc3\r\n'
expect_usage_error '未知选项：-in' --prefix e_ -in
[ -e e_1.txt ] && fail "a usage error wrote an output"

# A folder mixing encodings: each output in its source's own encoding ---------
# 中文ab in code page 936, UTF-8 without and with a mark, UTF-16LE and UTF-16BE.
mixed=$work/mixed
mkdir "$mixed"
printf '\xd6\xd0\xce\xc4ab\r\n' >"$mixed/1.txt"
printf '\xe4\xb8\xad\xe6\x96\x87ab\r\n' >"$mixed/2.txt"
printf '\xef\xbb\xbf\xe4\xb8\xad\xe6\x96\x87ab\r\n' >"$mixed/3.txt"
printf '\xff\xfe\x2d\x4e\x87\x65a\0b\0\r\0\n\0' >"$mixed/4.txt"
printf '\xfe\xff\x4e\x2d\x65\x87\0a\0b\0\r\0\n' >"$mixed/5.txt"
fresh_cwd
expect 0 '找到 5 个文件，写入 5 个，跳过 0 个\n' '' --start-column 2 --length 2 --prefix m_ "$mixed"
expect_bytes m_1.txt '\xce\xc4a\r\n'
expect_bytes m_2.txt '\xe6\x96\x87a\r\n'
expect_bytes m_3.txt '\xef\xbb\xbf\xe6\x96\x87a\r\n'
expect_bytes m_4.txt '\xff\xfe\x87\x65a\0\r\0\n\0'
expect_bytes m_5.txt '\xfe\xff\x65\x87\0a\0\r\0\n'

# Skipped files -------------------------------------------------------------
# One output blocked by a folder of its name: the others are written.
fresh_cwd
mkdir r_9.txt
expect 1 '找到 4 个文件，写入 3 个，跳过 1 个\n' '9.txt：无法写入输出文件：Is a directory\n' --prefix r_ "$src"
expect_bytes r_10.txt 'a1\r\nb2\r\nc3\r\n'
expect_names "$cwd" "r_1.txt\nr_10.txt\nr_9.txt\nr_$chinese\n"

# Every output skipped, reported in processing order: no number first, then 1, 9, 10.
fresh_cwd
expect 1 '找到 4 个文件，写入 0 个，跳过 4 个\n' \
  "$chinese_shown：无法写入输出文件：No such file or directory\n1.txt：无法写入输出文件：No such file or directory\n9.txt：无法写入输出文件：No such file or directory\n10.txt：无法写入输出文件：No such file or directory\n" \
  --prefix missing/ "$src"
expect_names "$cwd" ""

# Outputs that would replace their sources are refused, each naming its output.
refused='会覆盖源文件，已跳过；请改用带文件夹的前缀，例如 out/'
cd "$src" || exit 1
expect 1 '找到 4 个文件，写入 0 个，跳过 4 个\n' \
  "$chinese_shown：输出文件 $chinese_shown $refused\n1.txt：输出文件 1.txt $refused\n9.txt：输出文件 9.txt $refused\n10.txt：输出文件 10.txt $refused\n" \
  .
[ "$(tree_sum "$src")" = "$src_sum" ] || fail "a source was changed"

# Run twice beside the sources: the second run counts only the sources and
# replaces the first run's outputs; an output edited by hand is a source,
# kept, and refused with a report naming it.
fresh_cwd
printf 'a1\r\n' >a.txt
printf 'b1\r\n' >b.txt
expect 0 '找到 2 个文件，写入 2 个，跳过 0 个\n' '' --prefix out_ .
printf 'a2\r\n' >a.txt.new && mv a.txt.new a.txt
run --prefix out_ .
if grep -q '无法识别先前的输出' "$io/err"; then
  echo "note: $cwd takes no extended attributes; the re-run beside the sources is not checked here"
else
  expect 0 '找到 2 个文件，写入 2 个，跳过 0 个\n' '' --prefix out_ .
  expect_bytes out_a.txt 'a2\r\n'
  printf 'edited\r\n' >out_b.txt.new && mv out_b.txt.new out_b.txt
  expect 1 '找到 3 个文件，写入 2 个，跳过 1 个\n' "b.txt：输出文件 out_b.txt $refused\n" --prefix out_ .
  expect_bytes out_b.txt 'edited\r\n'
  expect_names "$cwd" 'a.txt\nb.txt\nout_a.txt\nout_b.txt\nout_out_b.txt\n'
fi

# Names that could forge a report line are shown quoted and escaped: the
# line ends, the escape and the full-width colons that part a name from its reason.
forged=$work/forged
mkdir "$forged"
printf 'x\r\n' >"$forged/$(printf 'a\n2.txt：无法写入输出文件：Fake reason\nb.txt')"
printf 'x\r\n' >"$forged/$(printf 'c\033[2Jd.txt')"
printf 'x\r\n' >"$forged/中文.txt"
fresh_cwd
expect 1 '找到 3 个文件，写入 0 个，跳过 3 个\n' \
  "'a\\\\n2.txt\\\\uff1a无法写入输出文件\\\\uff1aFake reason\\\\nb.txt'：无法写入输出文件：No such file or directory\n'c\\\\x1b[2Jd.txt'：无法写入输出文件：No such file or directory\n中文.txt：无法写入输出文件：No such file or directory\n" \
  --prefix missing/ "$forged"

# An output beyond the file-size limit is reported (EFBIG, not SIGXFSZ),
# leaves no temporary file, and the next file is processed.
limited=$work/limited
mkdir "$limited"
printf 'a\r\n' >"$limited/1.txt"
head -c 200000 /dev/zero | tr '\0' 'x' >"$limited/2.txt"
printf 'c\r\n' >"$limited/3.txt"
fresh_cwd
shown="under ulimit -f 100"
(ulimit -f 100 && exec "$bin" --prefix l_ "$limited" >"$io/out" 2>"$io/err")
status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
printf '找到 3 个文件，写入 2 个，跳过 1 个\n' >"$io/want-out"
printf '2.txt：无法写入输出文件：File too large\n' >"$io/want-err"
cmp -s "$io/out" "$io/want-out" || fail "standard output was: $(cat -v "$io/out")"
cmp -s "$io/err" "$io/want-err" || fail "standard error was: $(cat -v "$io/err")"
expect_names "$cwd" "l_1.txt\nl_3.txt\n"

# Every number of workers gives the same outputs and report.
many=$work/many
mkdir "$many"
for i in $(seq 1 60); do
  printf 'skip\r\nline %d\r\n%s\r\n' "$i" "$(head -c $((i * 50)) /dev/zero | tr '\0' 'y')" >"$many/$i.txt"
done
mkdir "$work/jobs-outputs"
for jobs in 1 2 8 '' ; do
  fresh_cwd
  # Two outputs skipped, reported at their places in the listing.
  mkdir o_7.txt
  ln -s "$many/30.txt" o_30.txt
  expect 1 '找到 60 个文件，写入 58 个，跳过 2 个\n' \
    "7.txt：无法写入输出文件：Is a directory\n30.txt：输出文件 o_30.txt $refused\n" \
    ${jobs:+--jobs "$jobs"} --start-line 2 --prefix o_ "$many"
  if [ -z "$jobs" ]; then
    diff -r "$work/jobs-outputs" "$cwd" >/dev/null || fail "the default number of workers gave other outputs than --jobs 1"
  elif [ "$jobs" = 1 ]; then
    cp -a "$cwd/." "$work/jobs-outputs"
  else
    diff -r "$work/jobs-outputs" "$cwd" >/dev/null || fail "--jobs $jobs gave other outputs than --jobs 1"
  fi
done
expect_usage_error '选项 --jobs 需要 1 到 256 之间的整数：0' -j 0 "$src"

# --report=tsv: a line per source on standard output, in processing order for
# every number of workers; the summary joins the skipped files' lines on
# standard error.
for jobs in 1 8; do
  fresh_cwd
  mkdir t_9.txt
  ln -s "$src/10.txt" t_10.txt
  expect 1 \
    "$chinese_shown\twritten\t18\t0\t\n1.txt\twritten\t30\t0\t\n9.txt\tcannot-write\t0\t21\t无法写入输出文件：Is a directory\n10.txt\twould-replace-source\t0\t0\t输出文件 t_10.txt $refused\n" \
    "9.txt：无法写入输出文件：Is a directory\n10.txt：输出文件 t_10.txt $refused\n找到 4 个文件，写入 2 个，跳过 2 个\n" \
    --jobs "$jobs" --report=tsv --prefix t_ "$src"
done
expect_usage_error '选项 --report 只接受 tsv：csv' --report csv "$src"

# Folders ---------------------------------------------------------------------
fresh_cwd
# The message names the folder, escaped as names are.
expect 1 '' "quorvel-batch: $work/no-such-folder：无法读取文件夹：No such file or directory\n" "$work/no-such-folder"
expect 1 '' "quorvel-batch: $src/1.txt：无法读取文件夹：Not a directory\n" "$src/1.txt"
expect 1 '' "quorvel-batch: '$work/\\\\xd6\\\\xd0'：无法读取文件夹：No such file or directory\n" "$work/$(printf '\xd6\xd0')"

# A reader that went away (standard output or error a pipe with no reader)
# does not end the run: with --report=tsv the first line already fails, and
# every output is still written; the status is 1, not death by SIGPIPE.
for stream in STDOUT STDERR; do
  fresh_cwd
  [ "$stream" = STDERR ] && mkdir p_9.txt  # a skipped file, for a line on standard error
  shown="--report=tsv with $stream a pipe without a reader"
  perl -e 'pipe(my $r, my $w) or die; close $r; open('"$stream"', ">&", $w) or die; exec @ARGV or die' \
    "$bin" --report=tsv --jobs 1 --prefix p_ "$src" >/dev/null 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  expect_names "$cwd" "p_1.txt\np_10.txt\np_9.txt\np_$chinese\n"
done
fresh_cwd
mkdir "$work/empty"
expect 0 '找到 0 个文件，写入 0 个，跳过 0 个\n' '' "$work/empty"
expect_names "$cwd" ""

# A refused run touches no file ---------------------------------------------
fresh_cwd
printf 'old' >r_1.txt
expect_usage_error '长度不能为负数' --length -1 --prefix r_ "$src"
expect_usage_error '长度不能为负数' --prefix=r_ --length=-0.5 "$src"
expect_usage_error '长度不能为负数' --length -1 "$work/no-such-folder"
expect_names "$cwd" "r_1.txt\n"
expect_bytes r_1.txt 'old'
[ "$(tree_sum "$src")" = "$src_sum" ] || fail "a source was changed"

# Usage errors ----------------------------------------------------------------
fresh_cwd
expect_usage_error '缺少文件夹'
expect_usage_error '缺少文件夹' --prefix r_
expect_usage_error '多余的参数：second' "$src" second
expect_usage_error '选项 --length 缺少值' "$src" --length
expect_usage_error '未知选项：--lenght' --lenght 2 "$src"
expect_usage_error '选项 --help 不接受值' --help=1
expect_usage_error '未知选项：--=x' --=x "$src"
expect_names "$cwd" ""

# An empty folder operand is refused, not read as the root of the file system,
# whose .txt files would otherwise be cut into the working directory.
expect_usage_error '文件夹参数为空' ""
expect_usage_error '文件夹参数为空' --prefix r_ -- ""
expect_names "$cwd" ""

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "quorvel-batch: all checks passed"
