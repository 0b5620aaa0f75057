#!/usr/bin/env bash
# The batch benchmark. On seeded corpora of GBK text (and the same in UTF-8)
# it times, in interleaved rounds:
#   cp           one `cp -r` of the corpus into a fresh folder: every byte
#                read once and written once, the yardstick of every ratio;
#   quorvel      quorvel-batch with its default workers;
#   quorvel -j1  quorvel-batch --jobs 1: one thread, one file open at a time,
#                as the window runs;
#   gawk         GNU awk doing the same extraction (bench/extract.awk) in a
#                zh_CN.GBK locale (C.UTF-8 for the UTF-8 corpus);
#   floor -j1, floor -jN
#                quorvel-io-floor, the run's own reads and writes with no work
#                on the text, at one thread and at the default worker count.
# Each round runs every command once, in an order that rotates from round to
# round, each after emptying its output folder and `sync`; a command's ratio
# to cp is taken within each round, and the medians and the min-max of those
# ratios are printed. Before anything is timed, quorvel-batch's outputs are
# checked byte for byte against awk's, and those of --jobs 1 against the
# default's. Then the targets are checked, and the table goes to
# bench/results.md with the machine and the commit.
#
#   bash bench/run.sh
#
# Installs what is missing (tools/install-deps.sh) and the zh_CN.GBK locale,
# builds in Release into build-bench/ (CMakePresets.json's bench preset), and
# writes about 1.5 GB of corpora and outputs to build-bench/data/. Takes about
# 10 to 15 minutes on 15 cores.
#
# Environment (defaults in brackets):
#   QUORVEL_BENCH_BUILD         build folder [build-bench]
#   QUORVEL_BENCH_DATA          corpora and outputs [build-bench/data]
#   QUORVEL_BENCH_RESULTS       the table written [bench/results.md]
#   QUORVEL_BENCH_BATCH         the quorvel-batch timed [the Release build's]
#   QUORVEL_BENCH_ROUNDS        timed rounds on the large corpora [10]
#   QUORVEL_BENCH_SMALL_ROUNDS  timed rounds on the small files [5]
#   QUORVEL_BENCH_AWK_ROUNDS    rounds that time awk too, the first ones [3]
#   QUORVEL_BENCH_FILES         files of 1 MiB in the large corpus [200]
#   QUORVEL_BENCH_SMALL_FILES   files of 1 KiB in the small corpus [100000]
#   QUORVEL_BENCH_LINE_PATH     0 leaves out the per-line path [1]
# Smaller corpora and fewer rounds make a quick trial of the script; their
# figures are not the targets'.
#
# Exit status: 0 when every target holds, 1 when one is missed (or could not
# be measured), 2 when the outputs differ or a step fails.
set -eEuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUORVEL_BENCH_BUILD:-$root/build-bench}
data=${QUORVEL_BENCH_DATA:-$build/data}
results=${QUORVEL_BENCH_RESULTS:-$root/bench/results.md}
rounds=${QUORVEL_BENCH_ROUNDS:-10}
small_rounds=${QUORVEL_BENCH_SMALL_ROUNDS:-5}
awk_rounds=${QUORVEL_BENCH_AWK_ROUNDS:-3}
large_files=${QUORVEL_BENCH_FILES:-200}
small_files=${QUORVEL_BENCH_SMALL_FILES:-100000}
line_path=${QUORVEL_BENCH_LINE_PATH:-1}
trap 'echo "bench/run.sh: failed at line $LINENO" >&2; exit 2' ERR

# --- Tools, locale, build ---------------------------------------------------
bash "$root/tools/install-deps.sh"
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.gbk'; then
  echo "Generating the zh_CN.GBK locale"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" localedef -i zh_CN -f GBK zh_CN.GBK
fi

# The bench preset (Release, the benchmarks on, no tests), in $build.
cmake -S "$root" --preset bench -B "$build" >/dev/null
cmake --build "$build" --target quorvel-batch quorvel-corpus quorvel-io-floor line_path_bench >/dev/null
batch=${QUORVEL_BENCH_BATCH:-$build/app/quorvel-batch}
io_floor=$build/bench/quorvel-io-floor

cores=$(nproc)
workers=$((cores < 8 ? cores : 8))  # quorvel-batch's default worker count
# Until quorvel-batch has --jobs, its column reads n/a and its targets miss.
has_jobs=0
"$batch" --help 2>&1 | grep -q -- '--jobs' && has_jobs=1

# --- Corpora ------------------------------------------------------------------
large=$data/large  # 1 MiB files
small=$data/small  # 1 KiB files
rm -rf "$data"
mkdir -p "$data"
echo "Generating the corpora in $data"
common=(--chinese 0.5 --min-line 20 --max-line 120 --ending crlf)
"$build/bench/quorvel-corpus" "$large" --seed 1 --files "$large_files" --size 1048576 "${common[@]}"
"$build/bench/quorvel-corpus" "$small" --seed 2 --files "$small_files" --size 1024 "${common[@]}"
# The large corpus again in UTF-8 without a mark, as current editors save it.
large_utf8=$data/large-utf8
mkdir -p "$large_utf8"
for file in "$large"/*.txt; do iconv -f GBK -t UTF-8 "$file" >"$large_utf8/${file##*/}"; done

# --- Commands -------------------------------------------------------------------
job_A=(--start-line 2 --end-line '*' --start-column 3 --length '*')
job_B=(--start-line 10 --end-line 5000 --start-column 5 --length 20)
awk_A=(-v first=2 -v last='*' -v column=3 -v count='*')
awk_B=(-v first=10 -v last=5000 -v column=5 -v count=20)

quote() { printf '%q ' "$@"; }
awk_locale=zh_CN.GBK  # the locale awk reads the corpus in
# A command line for bash: $1 the corpus, $2 the output folder, then awk's variables.
awk_command() {
  printf 'find %q -maxdepth 1 -name %q -print0 | LC_ALL=%q xargs -0 gawk %s-v prefix=%q -f %q' \
    "$1" '*.txt' "$awk_locale" "$(quote "${@:3}")" "$2/" "$root/bench/extract.awk"
}

# The commands of a round, by name, in the order of the tables.
commands=(cp quorvel "quorvel -j1" gawk "floor -j1" "floor -j$workers")

# Runs one command under /usr/bin/time -v into the empty folder $out after a
# sync; sets `elapsed` (seconds) and `rss` (KiB).
elapsed=0
rss=0
timed() {
  rm -rf "$out" && mkdir -p "$out" && sync
  local start=$EPOCHREALTIME end
  if ! /usr/bin/time -v -o "$data/time-v" "$@" >/dev/null 2>"$data/stderr"; then
    echo "failed: $*" >&2
    tail -n 5 "$data/stderr" >&2
    exit 2
  fi
  end=$EPOCHREALTIME
  elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$data/time-v")
}

# Runs the named command of the current job ($corpus, $qargs, $aargs, $plan).
invoke() {
  case $1 in
    cp) timed cp -r "$corpus" "$out/copy" ;;
    quorvel) timed "$batch" "$corpus" "${qargs[@]}" --prefix "$out/" ;;
    "quorvel -j1") timed "$batch" "$corpus" "${qargs[@]}" --jobs 1 --prefix "$out/" ;;
    gawk) timed bash -c "$(awk_command "$corpus" "$out" "${aargs[@]}")" ;;
    "floor -j1") timed "$io_floor" --jobs 1 "$plan" "$out/" ;;
    "floor -j$workers") timed "$io_floor" --jobs "$workers" "$plan" "$out/" ;;
  esac
}

# "median min max" of the numbers on standard input, one a line.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a n/a n/a"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.6f %.6f %.6f\n", m, v[1], v[NR] }'
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "n/a" && a <= b) }'; }
two() { awk -v x="$1" 'BEGIN { if (x == "n/a") print x; else printf "%.2f", x }'; }

missed=0
checks=()     # the targets, for the console
check_rows=() # and for results.md
target() {  # job, figure, value, limit, unit
  local verdict=holds
  at_most "$3" "$4" || { verdict=MISSED; missed=1; }
  checks+=("$(printf 'Job %s: %-34s %8s%-4s at most %5s%-4s %s' "$1" "$2" "$3" "$5" "$4" "$5" "$verdict")")
  check_rows+=("| $1 | $2 | $3$5 | ≤ $4$5 | $verdict |")
}
job_tables=()  # the per-job tables for results.md

# Runs one job: name, corpus, description, rounds, then the targets for the
# default workers, --jobs 1 and memory ("-" for none), Quorvel's job
# arguments, "--", awk's variables.
run_job() {
  local name=$1 what=$3 n=$4 limit_default=$5 limit_one=$6 limit_mib=$7
  corpus=$2
  shift 7
  qargs=()
  while [ "$1" != "--" ]; do qargs+=("$1"); shift; done
  shift
  aargs=("$@")
  local check=$data/check
  out=$data/out
  plan=$data/plan-$name

  echo
  echo "=== Job $name: ${qargs[*]}"
  echo "    on $what"

  # The outputs must be awk's, byte for byte, before anything is timed, and
  # one thread's the same as the default workers'.
  rm -rf "$check" && mkdir -p "$check/quorvel" "$check/awk" "$check/one"
  "$batch" "$corpus" "${qargs[@]}" --prefix "$check/quorvel/" >/dev/null
  bash -c "$(awk_command "$corpus" "$check/awk" "${aargs[@]}")"
  local sources written_q written_a
  sources=$(find "$corpus" -maxdepth 1 -name '*.txt' | wc -l)
  written_q=$(find "$check/quorvel" -type f | wc -l)
  written_a=$(find "$check/awk" -type f | wc -l)
  if [ "$written_q" -ne "$sources" ] || [ "$written_a" -ne "$sources" ]; then
    echo "outputs: $sources sources, $written_q from quorvel-batch, $written_a from awk" >&2
    exit 2
  fi
  if ! diff -r -q "$check/quorvel" "$check/awk" >"$data/differences"; then
    echo "quorvel-batch's outputs differ from GNU awk's:" >&2
    awk 'NR <= 5' "$data/differences" >&2
    exit 2
  fi
  echo "    outputs: $sources files, byte-identical to GNU awk's"
  if [ "$has_jobs" = 1 ]; then
    "$batch" "$corpus" "${qargs[@]}" --jobs 1 --prefix "$check/one/" >/dev/null
    if ! diff -r -q "$check/quorvel" "$check/one" >"$data/differences"; then
      echo "quorvel-batch --jobs 1 writes other outputs than its default:" >&2
      awk 'NR <= 5' "$data/differences" >&2
      exit 2
    fi
    echo "    outputs of --jobs 1: byte-identical to the default's"
  fi

  # The I/O floor reads each source up to its last selected line and writes
  # an output of the size Quorvel's has.
  local last=* i
  for ((i = 0; i < ${#qargs[@]} - 1; i++)); do
    [ "${qargs[i]}" = --end-line ] && last=${qargs[i + 1]}
  done
  find "$corpus" -maxdepth 1 -name '*.txt' -print0 | xargs -0 "$io_floor" --plan "$last" "$check/quorvel" >"$plan"
  rm -rf "$check"

  # One round untimed to warm the caches, then the timed rounds.
  local times=$data/times-$name  # round, command, seconds, KiB
  : >"$times"
  local round c k names
  for ((round = 0; round <= n; round++)); do
    names=()
    for c in "${commands[@]}"; do
      [ "$c" = "quorvel -j1" ] && [ "$has_jobs" = 0 ] && continue
      [ "$c" = gawk ] && { [ "$round" = 0 ] || [ "$round" -gt "$awk_rounds" ]; } && continue
      names+=("$c")
    done
    [ -t 1 ] && printf '\r    round %d of %d' "$round" "$n"
    for ((k = 0; k < ${#names[@]}; k++)); do
      c=${names[(k + round) % ${#names[@]}]}
      invoke "$c"
      [ "$round" = 0 ] || printf '%s\t%s\t%s\t%s\n' "$round" "$c" "$elapsed" "$rss" >>"$times"
    done
  done
  [ -t 1 ] && printf '\r%40s\r' ''

  # Ratios to cp within each round.
  local table header median_ms ratio peak runs
  header=$(printf '    %-14s %6s %10s   %-28s %9s' command runs "median ms" "ratio to cp: median (min-max)" "peak MiB")
  echo "$header"
  table="| Command | Rounds | Median ms | Ratio to cp: median (min–max) | Peak RSS MiB |"$'\n'"|---|---|---|---|---|"
  local r_default=n/a r_one=n/a mem=n/a
  for c in "${commands[@]}"; do
    runs=$(awk -F'\t' -v c="$c" '$2 == c' "$times" | wc -l)
    if [ "$runs" = 0 ]; then
      printf '    %-14s %6s %10s   %-28s %9s\n' "$c" 0 n/a n/a n/a
      table+=$'\n'"| $c | 0 | n/a | n/a | n/a |"
      continue
    fi
    read -r median_ms _ _ < <(awk -F'\t' -v c="$c" '$2 == c { print $3 * 1000 }' "$times" | stats)
    read -r ratio rmin rmax < <(awk -F'\t' -v c="$c" '$2 == "cp" { cp[$1] = $3 } $2 == c { t[$1] = $3 }
      END { for (r in t) if (r in cp) print t[r] / cp[r] }' "$times" | stats)
    peak=$(awk -F'\t' -v c="$c" '$2 == c && $4 > m { m = $4 } END { printf "%.1f", m / 1024 }' "$times")
    printf '    %-14s %6s %10.1f   %-28s %9s\n' "$c" "$runs" "$median_ms" \
      "$(two "$ratio") ($(two "$rmin")-$(two "$rmax"))" "$peak"
    table+=$'\n'"| $c | $runs | $(printf '%.1f' "$median_ms") | $(two "$ratio") ($(two "$rmin")–$(two "$rmax")) | $peak |"
    case $c in
      quorvel) r_default=$(two "$ratio"); mem=$peak ;;
      "quorvel -j1")
        r_one=$(two "$ratio")
        mem=$(awk -v a="$mem" -v b="$peak" 'BEGIN { print (b > a ? b : a) }')
        ;;
    esac
  done
  job_tables+=("### Job $name: \`${qargs[*]}\` on $what"$'\n\n'"$table")

  if [ "$limit_default" != - ]; then
    target "$name" "quorvel-batch / cp" "$r_default" "$limit_default" ""
    target "$name" "quorvel-batch --jobs 1 / cp" "$r_one" "$limit_one" ""
    target "$name" "quorvel-batch peak memory" "$mem" "$limit_mib" " MiB"
  fi
}

# --- The run ------------------------------------------------------------------
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
memory=$(free -g | awk '/^Mem:/ { print $2 }')
file_system=$(df -T "$data" | awk 'NR == 2 { print $2 }')
kernel=$(uname -r)
commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
hash=$(git -C "$root" rev-parse HEAD 2>/dev/null || echo unknown)
tools="$(gawk --version | awk -F, 'NR == 1 { print $1 }'), $(cp --version | awk 'NR == 1')"
echo
echo "Machine: $cores cores, $cpu, $memory GiB, Linux $kernel, $file_system"
echo "Tools: $tools"
echo "Commit: $commit ($hash)"
[ "$cores" -ge 8 ] || echo "Note: the targets are for 8 or more cores; this machine has $cores."
[ "$has_jobs" = 1 ] || echo "Note: this quorvel-batch has no --jobs: its column reads n/a."

run_job A "$large" "$large_files files of 1 MiB" "$rounds" 0.45 1.5 64 "${job_A[@]}" -- "${awk_A[@]}"
run_job B "$large" "$large_files files of 1 MiB" "$rounds" 0.25 0.85 64 "${job_B[@]}" -- "${awk_B[@]}"
run_job S "$small" "$small_files files of 1 KiB, job A's ranges" "$small_rounds" 0.8 1.35 64 "${job_A[@]}" -- "${awk_A[@]}"
awk_locale=C.UTF-8
run_job U "$large_utf8" "the $large_files files of job A in UTF-8, job A's ranges" "$rounds" - - - \
  "${job_A[@]}" -- "${awk_A[@]}"

line_path_figures=
if [ "$line_path" != 0 ]; then
  echo
  echo "=== The per-line path (Google Benchmark, one 1 MiB file)"
  line_path_figures=$("$build/bench/line_path_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    2>/dev/null | awk '/_median/ { sub(/_median/, "", $1); for (i = 1; i <= NF; i++) if ($i ~ /^bytes_per_second=/) {
      sub(/bytes_per_second=/, "", $i); printf "%-32s %s\n", $1, $i } }')
  echo "$line_path_figures"
fi

echo
echo "=== Targets (ratios: medians of the rounds)"
printf '%s\n' "${checks[@]}"
[ "$cores" -ge 8 ] || echo "(the targets are for 8 or more cores; this machine has $cores)"

# --- results.md -----------------------------------------------------------------
{
  echo "# Benchmark results"
  echo
  echo "Written by \`bash bench/run.sh\` (do not edit by hand), $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "- Commit: \`$commit\` ($hash)"
  echo "- Machine: $cpu, $cores cores online, $memory GiB, Linux $kernel; data on $file_system"
  echo "- Tools: $tools"
  echo "- Rounds: $rounds on the 1 MiB files, $small_rounds on the 1 KiB files, each after one untimed round;" \
       "GNU awk in the first $awk_rounds of each. The I/O floor's default is $workers threads."
  echo "- Each round runs every command once, in rotating order, after emptying the output folder and \`sync\`;" \
       "ratios are to \`cp -r\` of the same corpus in the same round. Peak RSS from \`/usr/bin/time -v\`."
  [ "$cores" -ge 8 ] || echo "- The targets are for 8 or more cores; this machine has $cores."
  [ "$has_jobs" = 1 ] || echo "- This quorvel-batch has no \`--jobs\`: its rows read n/a."
  echo
  echo "## Targets"
  echo
  echo "| Job | Figure | Measured | Target | |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${check_rows[@]}"
  echo
  echo "## Jobs"
  for t in "${job_tables[@]}"; do
    echo
    echo "$t"
  done
  if [ -n "$line_path_figures" ]; then
    echo
    echo "## The per-line path"
    echo
    echo "\`build-bench/bench/line_path_bench\`, one 1 MiB file, median of 3, bytes of source per second:"
    echo
    echo '```'
    echo "$line_path_figures"
    echo '```'
  fi
} >"$results"
echo
echo "Written: $results"
rm -rf "$data/out"
exit "$missed"
