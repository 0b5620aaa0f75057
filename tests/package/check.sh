#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian finds no error and no
# warning, the desktop entry and the AppStream metadata validate, the
# package names its runtime dependencies, both manual pages render, and both
# programs start from the installed files. As root under CI the package is really installed with apt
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
version=$(dpkg-deb -f "$deb" Version)

# Infos are shown but pass; the package carries no overrides.
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/lintian: /'

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-noto-cjk libstdc++6 qt6-translations-l10n libc-l10n; do
  grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed"
done
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/quorvel usr/bin/quorvel-batch usr/share/applications/quorvel.desktop \
            usr/share/icons/hicolor/scalable/apps/quorvel.svg usr/share/icons/hicolor/48x48/apps/quorvel.png \
            usr/share/man/man1/quorvel.1.gz usr/share/man/man1/quorvel-batch.1.gz \
            usr/share/doc/quorvel/copyright usr/share/doc/quorvel/changelog.gz \
            usr/share/metainfo/invalid.quorvel.Quorvel.metainfo.xml \
            usr/share/bash-completion/completions/quorvel-batch; do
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
shown=$("$root/usr/bin/quorvel-batch" --version) || fail "quorvel-batch --version failed"
[ "$(sed -n 1p <<<"$shown")" = "quorvel-batch $version" ] || fail "quorvel-batch --version said: $shown"

metainfo=$root/usr/share/metainfo/invalid.quorvel.Quorvel.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "the AppStream metadata does not validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream metadata has no release $version"

# Each manual page renders with no complaint from troff, under its name.
for page in quorvel quorvel-batch; do
  MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/$page.err" ||
    fail "man cannot render $page(1): $(cat "$work/$page.err")"
  [ ! -s "$work/$page.err" ] || fail "$page(1) renders with warnings: $(cat "$work/$page.err")"
  grep -q "^ *$page - " "$work/$page.txt" || fail "$page(1) has no name line: $(head -5 "$work/$page.txt")"
done
# quorvel-batch(1) is made from --help: every option there is on the page.
for option in $("$root/usr/bin/quorvel-batch" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
  grep -q -- "$option" "$work/quorvel-batch.txt" || fail "quorvel-batch(1) lacks $option"
done

# The window starts from the installed program and shows itself.
start_xvfb
(cd "$work" && exec "$root/usr/bin/quorvel") >"$work/app.log" 2>&1 &
app=$!
wait_for_window
kill "$app" 2>/dev/null || true
# Installed for real, the window opens on the working directory, not on /usr/bin.
if [ -z "$root" ]; then
  bash "$(dirname "$0")/installed_window.sh" /usr/bin/quorvel || fail "the installed window did not open on the working directory"
fi
echo "package: all checks passed"
