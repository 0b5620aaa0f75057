# Sourced by the scripts that drive the real window on a virtual X display.
# Before sourcing, set $work to a temporary folder of the script's own. The
# script's window program, when started, goes into $app; the EXIT trap set
# here ends it and Xvfb and removes $work.

xvfb=
app=
x_session_cleanup() {
  set +e
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap x_session_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  quorvel: /' "$work/app.log" >&2
  exit 1
}

# Exits with 77 (skipped) when one of the named tools is missing.
require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (tools/install-deps.sh installs it)"
      exit 77
    fi
  done
}

# Waits up to 60 s for the command to succeed: a window program of the
# sanitizer build on a loaded machine can take more than 20 s to answer.
wait_for() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A display of its own at 96 dpi (Xvfb writes the number it took), for Qt's
# X11 platform at a scale of 1.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
}

# Sets $window to the shown Quorvel window, or fails after 60 s.
wait_for_window() {
  find_window() { window=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
  wait_for find_window || fail "the window did not appear"
}

# Focuses $window and waits until the program $app has handled what that
# brought: keys sent while a loaded machine is still mapping and activating
# the window can be lost. The program is idle when it has been asleep in its
# event loop for three looks in a row, 0.1 s apart.
focus_when_idle() {
  xdotool windowfocus --sync "$window"
  asleep() { [ "$(awk '{ print $3 }' "/proc/$app/stat" 2>/dev/null)" = S ]; }
  idle() { asleep && sleep 0.1 && asleep && sleep 0.1 && asleep; }
  wait_for idle || fail "the program did not settle after its window opened"
  sleep 0.2
}

# Focuses $window, which has just opened with the focus in its folder box,
# types $1 into the prefix box and presses 执行: seven Tabs through the focus
# order to the prefix box, three on round to 执行.
type_prefix_and_run() {
  focus_when_idle
  xdotool key --delay 40 Tab Tab Tab Tab Tab Tab Tab
  xdotool type --delay 40 "$1"
  xdotool key --delay 40 Tab Tab Tab space
}
