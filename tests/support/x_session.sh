# Sourced by the scripts that drive the real window on a virtual X display.
# Before sourcing, set $work to a temporary folder of the script's own. The
# script's window program, when started, goes into $app; the EXIT trap set
# here ends it, the window manager and Xvfb, and removes $work.
#
# The script runs in a D-Bus session of its own (it starts itself again
# under dbus-run-session), where the program's accessibility tree can be
# read: the scripts wait on it (tests/support/atspi.py) for the focus and
# the boxes' texts before they go on, instead of sleeping.

# The session's runtime folder is its own too: the accessibility bus's
# socket lies there, and scripts run side by side.
if [ -z "${QUORVEL_IN_DBUS_SESSION:-}" ] && command -v dbus-run-session >/dev/null; then
  rm -rf "$work"
  export QUORVEL_IN_DBUS_SESSION=1
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR QUORVEL_RUNTIME_DIR=$XDG_RUNTIME_DIR
  # The session bus's own notices (activations, limits) are not the test's.
  exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v '^dbus-daemon\[' >&2) > >(grep -v '^SpiRegistry daemon')
fi

xvfb=
window_manager=
app=
x_session_cleanup() {
  set +e
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$window_manager" ] && kill "$window_manager" 2>/dev/null && wait "$window_manager" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work" ${QUORVEL_RUNTIME_DIR:+"$QUORVEL_RUNTIME_DIR"}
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

# Exits with 77 (skipped) unless what the scripts that drive the window use
# is installed: the display, the keys, the window manager, the accessibility
# bus and pyatspi (atspi.py); then the tools named.
require_x_session() {
  require_tools Xvfb xdotool xprop dbus-run-session openbox "$@"
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "skipped: python3-pyatspi is not installed (tools/install-deps.sh installs it)"; exit 77; }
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

# Whether Xvfb still runs, and what it said, for a failure.
x_server_state() {
  kill -0 "$xvfb" 2>/dev/null && echo -n "Xvfb runs" || echo -n "Xvfb has ended"
  echo -n "; its log: $(tr '\n' ' ' <"$work/xvfb.log")"
}

# A display of its own at 96 dpi (Xvfb writes the number it took), for Qt's
# X11 platform at a scale of 1, with a window manager (openbox) that gives
# the focus as a desktop does, and the programs' accessibility on. The
# screen is 800x600 unless a size (WIDTHxHEIGHT) is given. The server does
# not reset when its last client leaves: a reset after the check that it
# answers refused the next client now and then (openbox could not open the
# display).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -dpi 96 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
  x_answers() { xprop -root >/dev/null 2>&1; }
  wait_for x_answers || fail "Xvfb on $DISPLAY does not answer ($(x_server_state))"
  if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    window_manager=$!
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wm_ready_or_gone() { wm_ready || ! kill -0 "$window_manager" 2>/dev/null; }
    wait_for wm_ready_or_gone && wm_ready ||
      fail "openbox did not start on $DISPLAY: $(cat "$work/openbox.log") ($(x_server_state))"
  fi
}

# Sets $window to the shown Quorvel window, or fails after 60 s.
wait_for_window() {
  find_window() { window=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
  wait_for find_window || fail "the window did not appear"
}

atspi() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi.py" "$@"; }

# Waits until the program $app reports that the control named $1 has the
# keyboard focus; $2 names the step for the failure.
wait_for_focus() {
  atspi focus "$app" "$1" || fail "$2: the focus did not reach $1"
}

# Waits until the text box named $1 holds $2; $3 names the step.
wait_for_text() {
  atspi text "$app" "$1" "$2" || fail "$3: $1 does not hold '$2'"
}

# Waits until the done label reads 处理完毕; $1 names the step.
wait_for_done() {
  atspi named "$app" 'status bar' 处理完毕 || fail "$1: the done label did not show 处理完毕"
}

# Activates $window, which has just opened, and waits until its focus is in
# the folder box, where it starts: keys sent before the window is active
# can go elsewhere or be lost.
activate_window() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  wait_for_focus 源文件夹 "activating the window"
}

# Activates $window, types $1 into the prefix box and presses 执行: seven
# Tabs through the focus order to the prefix box, three on round to 执行.
type_prefix_and_run() {
  activate_window
  xdotool key --delay 40 Tab Tab Tab Tab Tab Tab Tab
  wait_for_focus 保存前缀 "going to the prefix box"
  xdotool type --delay 40 "$1"
  wait_for_text 保存前缀 "$1" "typing the prefix"
  xdotool key --delay 40 Tab Tab Tab
  wait_for_focus 执行 "going to 执行"
  xdotool key space
}
