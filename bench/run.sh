#!/usr/bin/env bash
# The batch benchmark. On seeded corpora of GBK text it times, side by side:
# quorvel-batch; one cp process copying every file of the corpus into a fresh
# folder (the floor: every byte read once and written once); GNU awk in a
# zh_CN.GBK locale doing the same extraction (bench/extract.awk); and
# quorvel-io-floor, which makes the run's own reads and writes with no work
# on the text, to show how much of a run is the kernel's. Before any
# figure is printed, Quorvel's outputs are checked byte for byte against
# awk's. Then it prints medians, ratios to cp, Quorvel's peak memory, whether
# each figure holds, and the per-line path under Google Benchmark.
#
#   bash bench/run.sh
#
# Installs what is missing (tools/install-deps.sh) and the zh_CN.GBK locale,
# builds in Release into build-bench/, and writes about 1.5 GB of corpora and
# outputs to build-bench/data/. Takes about ten minutes.
#
# Environment: QUORVEL_BENCH_BUILD (build folder), QUORVEL_BENCH_DATA
# (corpora and outputs), QUORVEL_BENCH_RUNS (timed runs per command, default
# 10; half as many, at least 3, on the 100,000-file corpus).
#
# Exit status: 0 when every figure holds, 1 when one is missed, 2 when the
# outputs differ from awk's or a step fails (then no figure is printed).
set -eEuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUORVEL_BENCH_BUILD:-$root/build-bench}
data=${QUORVEL_BENCH_DATA:-$build/data}
runs=${QUORVEL_BENCH_RUNS:-10}
small_runs=$((runs / 2 > 3 ? runs / 2 : 3))
trap 'echo "bench/run.sh: failed at line $LINENO" >&2; exit 2' ERR

# --- Tools, locale, build ---------------------------------------------------
bash "$root/tools/install-deps.sh"
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.gbk'; then
  echo "Generating the zh_CN.GBK locale"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" localedef -i zh_CN -f GBK zh_CN.GBK
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quorvel-batch quorvel-corpus quorvel-io-floor line_path_bench >/dev/null
batch=$build/app/quorvel-batch
io_floor=$build/bench/quorvel-io-floor

# --- Corpora ------------------------------------------------------------------
large=$data/large  # 200 files of 1 MiB
small=$data/small  # 100,000 files of 1 KiB
rm -rf "$data"
mkdir -p "$data"
echo "Generating the corpora in $data"
common=(--chinese 0.5 --min-line 20 --max-line 120 --ending crlf)
"$build/bench/quorvel-corpus" "$large" --seed 1 --files 200 --size 1048576 "${common[@]}"
"$build/bench/quorvel-corpus" "$small" --seed 2 --files 100000 --size 1024 "${common[@]}"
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
# Each prints a command line for bash; $1 is the corpus, $2 the output folder.
cp_command() { quote cp -r "$1" "$2"; }
quorvel_command() { quote "$batch" "$1" "${@:3}" --prefix "$2/"; }
awk_locale=zh_CN.GBK  # the locale awk reads the corpus in
awk_command() {
  printf 'find %q -maxdepth 1 -name %q -print0 | LC_ALL=%q xargs -0 gawk %s-v prefix=%q -f %q' \
    "$1" '*.txt' "$awk_locale" "$(quote "${@:3}")" "$2/" "$root/bench/extract.awk"
}

sources_of() { find "$1" -maxdepth 1 -name '*.txt' | wc -l; }
# Milliseconds, one decimal.
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

missed=0
figures=()
floors=()  # for reference: not figures
figure() {  # name, value, limit, unit
  local verdict=holds
  at_most "$2" "$3" || { verdict=MISSED; missed=1; }
  figures+=("$(printf '%-40s %7s %-3s  at most %5s  %s' "$1" "$2" "$4" "$3" "$verdict")")
}

# Runs one job: name, corpus, its description, runs, the figure for the
# ratio to cp, Quorvel's job arguments, "--", awk's variables.
run_job() {
  local name=$1 corpus=$2 what=$3 n=$4 figure_ratio=$5
  shift 5
  local qargs=() aargs=()
  while [ "$1" != "--" ]; do qargs+=("$1"); shift; done
  shift
  aargs=("$@")
  local check=$data/check out=$data/out

  echo
  echo "=== Job $name: ${qargs[*]}"
  echo "    on $what"

  # The outputs must be awk's, byte for byte, before anything is timed.
  rm -rf "$check" && mkdir -p "$check/quorvel" "$check/awk"
  bash -c "$(quorvel_command "$corpus" "$check/quorvel" "${qargs[@]}")" >/dev/null
  bash -c "$(awk_command "$corpus" "$check/awk" "${aargs[@]}")"
  local sources written_q written_a
  sources=$(sources_of "$corpus")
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

  # The I/O floor reads each source up to its last selected line and writes
  # an output of the size Quorvel's has.
  local last=* plan=$data/plan-$name i
  for ((i = 0; i < ${#qargs[@]} - 1; i++)); do
    [ "${qargs[i]}" = --end-line ] && last=${qargs[i + 1]}
  done
  find "$corpus" -maxdepth 1 -name '*.txt' -print0 | xargs -0 "$io_floor" --plan "$last" "$check/quorvel" >"$plan"

  # Peak memory, against the largest source plus its output plus 20 MiB.
  local biggest name_b source_b output_b rss limit
  biggest=$(join <(find "$corpus" -maxdepth 1 -name '*.txt' -printf '%f %s\n' | sort) \
                 <(find "$check/quorvel" -type f -printf '%f %s\n' | sort) | sort -k2,2nr -k3,3nr | awk 'NR == 1')
  read -r name_b source_b output_b <<<"$biggest"
  rm -rf "$out" && mkdir -p "$out/quorvel"
  /usr/bin/time -f '%M' -o "$data/rss" "$batch" "$corpus" "${qargs[@]}" --prefix "$out/quorvel/" >/dev/null
  rss=$(tail -n 1 "$data/rss")  # KiB
  limit=$(((source_b + output_b) / 1024 + 20 * 1024))

  # Timing: every run starts from empty output folders and no dirty pages.
  local csv=$data/times-$name.csv
  local prepare
  prepare=$(printf 'rm -rf %q && mkdir -p %q %q %q && sync' "$out" "$out/quorvel" "$out/awk" "$out/floor")
  hyperfine --shell bash --style basic --warmup 1 --runs "$n" --prepare "$prepare" --export-csv "$csv" \
    -n cp "$(cp_command "$corpus" "$out/cp")" \
    -n quorvel-batch "$(quorvel_command "$corpus" "$out/quorvel" "${qargs[@]}")" \
    -n gawk "$(awk_command "$corpus" "$out/awk" "${aargs[@]}")" \
    -n io-floor "$(quote "$io_floor" "$plan" "$out/floor/")" >"$data/hyperfine-$name.txt" 2>&1 ||
    { cat "$data/hyperfine-$name.txt" >&2; exit 2; }

  local median_cp median_q median_a median_f
  median_cp=$(awk -F, '$1 == "cp" { print $4 }' "$csv")
  median_q=$(awk -F, '$1 == "quorvel-batch" { print $4 }' "$csv")
  median_a=$(awk -F, '$1 == "gawk" { print $4 }' "$csv")
  median_f=$(awk -F, '$1 == "io-floor" { print $4 }' "$csv")
  printf '    %-14s %12s %14s\n' "median of $n" "ms" "ratio to cp"
  printf '    %-14s %12s %14s\n' cp "$(ms "$median_cp")" 1.00
  printf '    %-14s %12s %14s\n' quorvel-batch "$(ms "$median_q")" "$(ratio "$median_q" "$median_cp")"
  printf '    %-14s %12s %14s\n' gawk "$(ms "$median_a")" "$(ratio "$median_a" "$median_cp")"
  printf '    %-14s %12s %14s\n' "I/O floor" "$(ms "$median_f")" "$(ratio "$median_f" "$median_cp")"
  floors+=("$(printf '%-40s %7s' "Job $name: I/O floor / cp" "$(ratio "$median_f" "$median_cp")")")
  printf '    quorvel-batch peak memory: %.1f MiB (largest source %s bytes, its output %s bytes)\n' \
    "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$source_b" "$output_b"

  # A job without a ratio figure ("-") is there for comparison only.
  [ "$figure_ratio" = - ] || figure "Job $name: quorvel-batch / cp" "$(ratio "$median_q" "$median_cp")" "$figure_ratio" ""
  figure "Job $name: quorvel-batch peak memory" "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$limit" 'BEGIN { printf "%.1f", k / 1024 }')" MiB
}

# --- The run ------------------------------------------------------------------
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
     "$(free -g | awk '/^Mem:/ { print $2 }') GiB, Linux $(uname -r), $(df -T "$data" | awk 'NR == 2 { print $2 }')"
echo "Tools: $(hyperfine --version), $(gawk --version | awk -F, 'NR == 1 { print $1 }'), $(cp --version | awk 'NR == 1')"
echo "Commit: $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"

run_job A "$large" "200 files of 1 MiB" "$runs" 1.25 "${job_A[@]}" -- "${awk_A[@]}"
run_job B "$large" "200 files of 1 MiB" "$runs" 0.5 "${job_B[@]}" -- "${awk_B[@]}"
run_job S "$small" "100,000 files of 1 KiB, job A's ranges" "$small_runs" 2 "${job_A[@]}" -- "${awk_A[@]}"
awk_locale=C.UTF-8
run_job U "$large_utf8" "the 200 files of job A in UTF-8, job A's ranges" "$runs" - "${job_A[@]}" -- "${awk_A[@]}"

echo
echo "=== The per-line path (Google Benchmark, one 1 MiB file in memory)"
"$build/bench/line_path_bench" 2>/dev/null

echo
echo "=== Figures"
printf '%s\n' "${figures[@]}"
echo
echo "=== For reference: the same reads and writes with no work on the text"
printf '%s\n' "${floors[@]}"
rm -rf "$data/out" "$data/check"
exit "$missed"
