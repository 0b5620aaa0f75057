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
source "$(dirname "$0")/../support/x_session.sh"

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
  trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quorvel >/dev/null 2>&1; x_session_cleanup' EXIT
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
start_xvfb
(cd "$work" && exec "$root/usr/bin/quorvel") >"$work/app.log" 2>&1 &
app=$!
wait_for_window
echo "package: all checks passed"
