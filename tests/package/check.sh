#!/usr/bin/env bash
# Builds the Debian package and checks it: the desktop entry validates, the
# package names its runtime dependencies, and both programs start from the
# installed files. As root under CI the package is really installed with apt
# (and removed again); elsewhere apt only resolves it, and the programs are
# started from the package's files unpacked into a temporary folder.
# Usage: check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$source_dir/packaging/quorvel.desktop" || fail "the desktop entry does not validate"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/quorvel_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-noto-cjk libstdc++6; do
  grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/quorvel usr/bin/quorvel-batch usr/share/applications/quorvel.desktop \
            usr/share/icons/hicolor/scalable/apps/quorvel.svg usr/share/icons/hicolor/48x48/apps/quorvel.png; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
done

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = true ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt could not install the package"; }
  trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quorvel >/dev/null 2>&1; cleanup' EXIT
  root=
else
  apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot resolve the package"; }
  dpkg-deb -x "$deb" "$work/root"
  root=$work/root
fi

desktop-file-validate "$root/usr/share/applications/quorvel.desktop" || fail "the installed desktop entry does not validate"
version=$("$root/usr/bin/quorvel-batch" --version) || fail "quorvel-batch --version failed"
[ "$version" = "quorvel-batch $(dpkg-deb -f "$deb" Version)" ] || fail "quorvel-batch --version said: $version"

# The window starts from the installed program and shows itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
(cd "$work" && exec "$root/usr/bin/quorvel") >"$work/window.log" 2>&1 &
window_pid=$!
if ! timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' >/dev/null; then
  kill "$window_pid" 2>/dev/null
  cat "$work/window.log"
  fail "the installed quorvel showed no window"
fi
kill "$window_pid"
echo "package: all checks passed"
