#!/usr/bin/env bash
# Runs a Windows program under Wine, in the prefix WINEPREFIX (default: wine
# in the current folder's build, or ./wine-prefix), made on first use without
# any dialog. Console programs need no display.
#
#   tools/wine-run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail

wine=${QUORVEL_WINE:-/usr/lib/wine/wine64}
export WINEPREFIX=${WINEPREFIX:-$PWD/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and their installers ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One maker at a time when tests start in parallel.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    "$(dirname "$wine")/wineserver" --wait
  fi
  exec 9>&-
fi
exec "$wine" "$@"
