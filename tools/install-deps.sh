#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need:
# everything that tools/, tests/ and bench/ call beyond a minimal Debian.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev
  # the manual pages, made at build time; help2man's Chinese headings take a
  # zh_CN.UTF-8 locale that the build compiles from the locales package
  help2man scdoc locales
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # running the window: fonts for the Chinese captions, the toolkit's and the
  # system's Chinese texts
  fonts-noto-cjk fonts-arphic-uming qt6-translations-l10n libc-l10n
  # window tests and screenshots (tests/e2e, tests/package): a window manager
  # in the session, and the accessibility bus that the scripts read the
  # window through (the focus, the boxes' texts, the accessibility check)
  xvfb xauth xdotool x11-utils imagemagick openbox
  dbus-daemon at-spi2-core python3-pyatspi python3-gi
  # tools/render-icons.sh: ImageMagick's SVG reader
  libmagickcore-6.q16-6-extra
  # the Debian package and its check (tests/package/check.sh): cpack's file
  # and dpkg-shlibdeps, the validators, man for the manual pages, and
  # bash-completion for the completion's test (tests/cli)
  file dpkg-dev desktop-file-utils lintian appstream man-db bash-completion
  # the benchmark (bench/run.sh): the awk reference and its GBK locale,
  # peak memory, the machine's memory and the commit
  gawk time procps git
  # the Windows build (cmake/mingw-w64-x86_64.cmake): the cross compiler with
  # posix threads, GoogleTest's sources to build for it and Wine to run its
  # tests (cpack writes the zip itself)
  g++-mingw-w64-x86-64-posix googletest wine64
  # the Windows installer (packaging/windows): NSIS; its icon is made with
  # ImageMagick, above
  nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
