#!/usr/bin/env bash
# Runs quorvel-batch for help2man, which reads headings that end with an ASCII
# colon: the full-width colons of the synopsis, the options heading and the
# exit statuses become the ones help2man knows (the last one a section of its
# own). The text itself stays the program's, but for the line of --version
# that names the instruction set: that is the building machine's.
# usage: QUORVEL_BATCH=PROGRAM quorvel-batch-help.sh --help|--version
set -euo pipefail
"$QUORVEL_BATCH" "$1" | sed -e 's/^用法：/用法: /' -e 's/^选项：$/选项:/' -e 's/^退出状态：\(.*\)/*退出状态*\n\n\1/' \
  -e '/^指令集：/d'
