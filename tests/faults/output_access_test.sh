#!/usr/bin/env bash
# Outputs never let anyone read what their sources do not: a table of new
# and replaced outputs, sources reached through links, and an output name
# that is a link, run by the user who runs the tests and, when that is root,
# once more as nobody (through setpriv).
# Usage: output_access_test.sh QUORVEL_BATCH
set -u
bin=$(realpath -e -- "$1") || exit 1
failures=0

# run_table: the cases in a fresh folder under $2, as the user running this.
run_table() {
  local root self
  root=$(mktemp -d "$1/table.XXXXXX") || exit 1
  self=$(id -un)
  cd "$root" || exit 1
  umask 022
  mkdir in out
  secret() { printf 'secret\r\n' >"$1"; chmod "$2" "$1"; }
  # case NAME SOURCE_MODE SETUP EXPECTED_MODE EXPECTED_OWNER: in/NAME.txt
  # with that mode; SETUP prepares out/o_NAME.txt (or the source) first.
  local -a names=() setups=() wants=()
  add() { names+=("$1"); secret "in/$1.txt" "$2"; setups+=("$3"); wants+=("$4 $5"); }
  add new-private 600 : 600 "$self"
  add new-public 644 : 644 "$self"
  add new-group 640 : 640 "$self"
  add new-executable 755 : 644 "$self"
  add replaced-keeps-its-mode 644 'secret out/o_$n.txt 600' 600 "$self"
  add replaced-limited-by-source 600 'secret out/o_$n.txt 644' 600 "$self"
  add link-at-output-name 600 'secret victim 604; ln -s ../victim out/o_$n.txt' 600 "$self"
  add link-as-source 644 'secret shadow 600; rm in/$n.txt; ln -s ../shadow in/$n.txt' 600 "$self"
  if [ "$(id -u)" -eq 0 ]; then
    add nobody-cannot-read-source 600 'secret out/o_$n.txt 644; chown nobody out/o_$n.txt' 600 root
    add nobody-can-read-source 644 'secret out/o_$n.txt 644; chown nobody out/o_$n.txt' 644 nobody
    add link-to-nobodys-file 600 'secret victim-$n 604; chown nobody victim-$n; ln -s ../victim-$n out/o_$n.txt' 600 root
  fi
  local i n
  for i in "${!names[@]}"; do
    n=${names[$i]}
    eval "${setups[$i]}"
  done
  "$bin" --prefix out/o_ in >/dev/null 2>err || { echo "FAIL ($self): the run failed: $(cat err)" >&2; failures=$((failures + 1)); }
  for i in "${!names[@]}"; do
    n=${names[$i]}
    local got
    got=$(stat -c '%a %U %F' "out/o_$n.txt")
    if [ "$got" != "${wants[$i]} regular file" ]; then
      echo "FAIL ($self): $n: out/o_$n.txt is $got, expected ${wants[$i]} regular file" >&2
      failures=$((failures + 1))
    fi
  done
  # A folder that gives its files its own group (set-group-ID): the group
  # may not read what the source's group alone may.
  if [ "$(id -u)" -eq 0 ]; then
    mkdir in2 grouped
    chgrp nogroup grouped && chmod g+s grouped
    secret in2/g.txt 640
    "$bin" --prefix grouped/ in2 >/dev/null 2>&1
    [ "$(stat -c '%a %G' grouped/g.txt)" = "600 nogroup" ] ||
      { echo "FAIL ($self): grouped/g.txt is $(stat -c '%a %G' grouped/g.txt), expected 600 nogroup" >&2; failures=$((failures + 1)); }
  fi
  # The link's target is never written or changed.
  [ "$(stat -c %a victim)" = 604 ] && [ "$(cat victim)" = $'secret\r' ] ||
    { echo "FAIL ($self): the link's target changed" >&2; failures=$((failures + 1)); }
  cd / || exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_table "$work"
if [ "$(id -u)" -eq 0 ]; then
  as_nobody() { setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups "$@"; }
  if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
    chmod 0777 "$work"
    # A copy that nobody can reach, wherever the build is (a clone under
    # /root is not); a system whose own programs nobody cannot run (a chroot
    # whose root is private) cannot host this half.
    install -m 0755 "$bin" "$work/quorvel-batch"
    if ! as_nobody "$work/quorvel-batch" --version >/dev/null 2>&1; then
      echo "as nobody: skipped (nobody cannot run the program here: $(as_nobody "$work/quorvel-batch" --version 2>&1 | head -1))"
    else
      as_nobody bash -c "bin='$work/quorvel-batch'; $(declare -f run_table); failures=0; run_table '$work'; exit \$failures" _ ||
        failures=$((failures + 1))
    fi
  else
    echo "as nobody: skipped (no user nobody or no setpriv)"
  fi
fi
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
