#!/usr/bin/env bash
# Runs the window's language test under LANG=zh_CN.UTF-8, generating the
# locale first when it is missing.
# usage: in_chinese.sh LANGUAGE_TEST
set -euo pipefail
source "$(dirname "$0")/../support/zh_locale.sh"
ensure_zh_locale
unset LC_ALL LC_MESSAGES LANGUAGE
LANG=zh_CN.UTF-8 QT_QPA_PLATFORM=offscreen exec "$1"
