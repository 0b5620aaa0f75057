#!/usr/bin/env bash
# The bash completion of quorvel-batch, as bash-completion runs it: option
# names from the program's --help, nothing offered for a free-text value,
# folders for the prefix and the operand.
# Usage: completion_test.sh QUORVEL_BATCH COMPLETION_FILE
set -u
bin_dir=$(dirname "$(realpath -e -- "$1")") || exit 1
completion=$(realpath -e -- "$2") || exit 1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "skipped: bash-completion is not installed (tools/install-deps.sh installs it)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dir-a" "$work/dir-b" "$work/out"
touch "$work/dir-c.txt" "$work/notes.txt"
cd "$work" || exit 1
export PATH="$bin_dir:$PATH"

# shellcheck disable=SC1090
source "$framework"
source "$completion"

failures=0
# complete LINE EXPECTED: completes LINE (the cursor at its end) and compares
# the sorted candidates, space-separated, with EXPECTED. The words are split
# as bash splits them, at blanks and around "=".
complete_line() {
  local line=$1 expected=$2 got
  COMP_LINE=$line COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _comp_quorvel_batch quorvel-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: \"$line\" completes to [$got], expected [$expected]" >&2
    failures=$((failures + 1))
  fi
}

complete_line 'quorvel-batch --st' '--start-column --start-line'
complete_line 'quorvel-batch --pre' '--prefix'
complete_line 'quorvel-batch --he' '--help'
complete_line 'quorvel-batch --length ' ''
complete_line 'quorvel-batch --start-line 2 --end' '--end-line'
complete_line 'quorvel-batch --prefix ' 'dir-a dir-b out'
complete_line 'quorvel-batch --prefix o' 'out'
complete_line 'quorvel-batch --prefix=o' 'out'
complete_line 'quorvel-batch --length=' ''
complete_line 'quorvel-batch --length=2 ' 'dir-a dir-b out'
complete_line 'quorvel-batch d' 'dir-a dir-b'
complete_line 'quorvel-batch --help ' 'dir-a dir-b out'
complete_line 'quorvel-batch -- -' ''
complete_line 'quorvel-batch -- d' 'dir-a dir-b'

# Every option of --help, and "--" itself, completes from "--".
complete_line 'quorvel-batch --x' ''
options=$(quorvel-batch --help | grep -oE '^ +(-[a-z], )?--[a-z-]*' | grep -oE -- '--[a-z-]*' | sort | tr '\n' ' ' | sed 's/ $//')
complete_line 'quorvel-batch --' "$options"

# An option with a short name and a value, as a help text may show it.
mkdir "$work/fake"
printf '#!/bin/sh\nprintf "  -j, --jobs N         jobs\\n  -q, --quiet          quiet\\n"\n' >"$work/fake/quorvel-batch"
chmod +x "$work/fake/quorvel-batch"
PATH="$work/fake:$PATH"
complete_line 'quorvel-batch --j' '--jobs'
complete_line 'quorvel-batch -j ' ''
complete_line 'quorvel-batch --jobs ' ''
complete_line 'quorvel-batch -q ' 'dir-a dir-b fake out'

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "completion: all checks passed"
