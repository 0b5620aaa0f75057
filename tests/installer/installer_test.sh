#!/usr/bin/env bash
# Installs Quorvel with its Windows installer under Wine, silently, in a
# fresh prefix of its own, checks what the install made, uninstalls it the
# way Apps & features does (its QuietUninstallString) and checks that nothing
# of it is left: the files outside Windows' own folder, HKLM\Software and the
# machine's PATH are as they were before. Most PATHs it starts from are longer
# than NSIS's 1024-character strings, and another program's folder verb
# shares the keys the installer writes under. Last, the installer's window on
# a virtual display shows that its pages are Chinese.
# Usage: installer_test.sh SETUP.exe VERSION WINEPREFIX INSTALLED_FILE...
set -euo pipefail
# x_session.sh starts this script again in a D-Bus session, with the
# arguments as given: it is sourced before they are shifted.
work=$(mktemp -d)
source "$(dirname "$0")/../support/x_session.sh"
setup=$(realpath "$1")
version=$2
export WINEPREFIX=$3
shift 3
installed_files=$(printf '%s\n' "$@" | sort)

source "$(dirname "$0")/../support/wine.sh"
# No Mono or Gecko, and no menu entries on the host's desktop for the
# prefix's shortcuts.
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
# Wine reads its arguments, the Chinese folder's name among them, as UTF-8.
# (The installer's /D= takes no quotes, so that folder has no space.)
export LANG=C.UTF-8
w() { "$wine" "$@"; }
first_line() { head -1 <<<"$1" | tr -d '\r'; }

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
folder_verb='HKLM\Software\Classes\Directory\shell\Quorvel'
background_verb='HKLM\Software\Classes\Directory\Background\shell\Quorvel'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
start_menu_entry=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Quorvel.lnk
has_window=false
grep -qx quorvel.exe <<<"$installed_files" && has_window=true

# A key's values as `reg export` writes them (UTF-8 here), or nothing when
# the key does not exist.
exported() {
  local file=$work/export.reg
  rm -f "$file"
  w reg export "$1" "$(windows_path "$file")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16LE -t UTF-8 "$file" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//'
}

# The machine's PATH (a name in any case), which `reg export` writes as
# UTF-16 bytes in hex.
machine_path() {
  exported "$environment" |
    awk 'toupper($0) ~ /^"PATH"=HEX\(2\):/ { sub(/^"[^"]*"=hex\(2\):/, ""); on = 1 }
         on { more = /\\$/; gsub(/[ ,\\]/, ""); printf "%s", $0; if (!more) on = 0 }' |
    sed 's/../\\x&/g' | xargs -0 printf '%b' | iconv -f UTF-16LE -t UTF-8 | tr -d '\0'
}

# Whether FILE holds TEXT in UTF-16, as a shortcut keeps its paths.
holds_utf16() {
  local text
  text=$(printf '%s' "$2" | iconv -t UTF-16LE | od -An -tx1 -v | tr -d '\n')
  [[ $(od -An -tx1 -v "$1" | tr -d '\n') == *"$text"* ]]
}

# Everything an install may touch, once every process of the prefix ended.
snapshot() {
  "$wineserver" -w
  exported 'HKLM\Software' >"$work/$1.software"
  exported "$environment" >"$work/$1.environment"
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print | sort) \
    >"$work/$1.files"
}

same_as_before() {
  local part
  for part in files software environment; do
    diff -u "$work/before.$part" "$work/$1.$part" >"$work/diff" || fail "$2: the $part differ from before the install: $(head -40 "$work/diff")"
  done
}

# A fresh prefix, where another program has a verb on folders.
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
w wineboot --init >/dev/null 2>&1
"$wineserver" -w
w reg add 'HKLM\Software\Classes\Directory\shell\Other\command' /ve /d 'other.exe "%1"' /f >/dev/null
short_path=$(w reg query "$environment" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG_EXPAND_SZ *//p')
[ -n "$short_path" ] || fail "the new prefix has no machine PATH"
long_path=$short_path
for i in $(seq 1 80); do long_path+=";C:\\Tools\\Some vendor's toolkit $i\\bin"; done

# Checks one install into FOLDER (a Windows path): its files, its entries, its
# PATH, its uninstall.
check_install() {
  local name=$1 folder=$2 expected_path=$3
  local unix_folder
  unix_folder=$(w winepath -u "$folder" 2>/dev/null)
  [ -d "$unix_folder" ] || fail "$name: $folder was not made"
  diff <(cd "$unix_folder" && ls -A | sort) <(cat <<<"$installed_files") >"$work/diff" ||
    fail "$name: the install folder holds other files than expected: $(cat "$work/diff")"

  if grep -qx quorvel-batch.exe <<<"$installed_files"; then
    # Read whole: a reader that stops after one line could fail the program's
    # second on a closed pipe.
    shown=$(w "$folder\\quorvel-batch.exe" --version) || fail "$name: quorvel-batch.exe --version failed"
    [ "$(first_line "$shown")" = "quorvel-batch $version" ] || fail "$name: quorvel-batch.exe --version said: $shown"
  fi

  local escaped=${folder//\\/\\\\} icon=uninstall.exe
  $has_window && icon=quorvel.exe
  exported "$uninstall_key" >"$work/uninstall"
  for line in '"DisplayName"="Quorvel"' "\"DisplayVersion\"=\"$version\"" '"Publisher"="Quorvel developers"' \
              "\"UninstallString\"=\"\\\"$escaped\\\\uninstall.exe\\\"\"" \
              "\"QuietUninstallString\"=\"\\\"$escaped\\\\uninstall.exe\\\" /S\"" \
              "\"DisplayIcon\"=\"$escaped\\\\$icon,0\"" "\"InstallLocation\"=\"$escaped\"" \
              '"NoModify"=dword:00000001' '"NoRepair"=dword:00000001'; do
    grep -qxF "$line" "$work/uninstall" || fail "$name: the uninstall entry lacks $line: $(cat "$work/uninstall")"
  done
  grep -qE '^"EstimatedSize"=dword:0*[1-9a-f][0-9a-f]*$' "$work/uninstall" ||
    fail "$name: the uninstall entry has no estimated size: $(cat "$work/uninstall")"

  if $has_window; then
    [ -f "$start_menu_entry" ] || fail "$name: no Start-menu entry"
    holds_utf16 "$start_menu_entry" "$folder\\quorvel.exe" || fail "$name: the shortcut does not start $folder\\quorvel.exe"
    holds_utf16 "$start_menu_entry" '%USERPROFILE%\Documents' || fail "$name: the shortcut does not start in Documents"
    for verb in "$folder_verb|%1" "$background_verb|%V"; do
      exported "${verb%|*}" >"$work/verb"
      for line in '@="用 Quorvel 打开"' "@=\"\\\"$escaped\\\\quorvel.exe\\\" \\\"${verb#*|}\\\"\""; do
        grep -qxF "$line" "$work/verb" || fail "$name: ${verb%|*} lacks $line: $(cat "$work/verb")"
      done
    done
  else
    [ ! -e "$start_menu_entry" ] || fail "$name: a Start-menu entry without the window"
    [ -z "$(exported "$folder_verb")" ] || fail "$name: a folder verb without the window"
  fi

  [ "$(machine_path)" = "$expected_path" ] || fail "$name: the machine PATH is not $expected_path but $(machine_path)"
  # A process under Wine 8 gets only the first 1011 characters of a longer
  # PATH (seen), so the program is looked for there with a short one.
  if [[ $expected_path == *";$folder" && ${#expected_path} -lt 1000 ]] && grep -qx quorvel-batch.exe <<<"$installed_files"; then
    shown=$(w cmd /c quorvel-batch --version 2>&1) || true
    [ "$(first_line "$shown")" = "quorvel-batch $version" ] || fail "$name: quorvel-batch is not found through the PATH: $shown"
  fi

  # Uninstalled as Apps & features does it: the quiet command line, whose
  # program is quoted.
  local quiet
  quiet=$(sed -n 's/^"QuietUninstallString"="\(.*\)"$/\1/p' "$work/uninstall" | sed 's/\\"/"/g; s/\\\\/\\/g')
  local uninstaller=${quiet#\"}
  uninstaller=${uninstaller%%\"*}
  w "$uninstaller" ${quiet##*\" } || fail "$name: the uninstaller failed"
  snapshot after
  same_as_before after "$name, uninstalled"
}

# name | the PATH before | install folder | on the PATH | times installed | installer arguments
# (Read from another descriptor than the standard input, which the Windows
# programs inherit.)
while IFS='|' read -r -u 3 name path_kind folder on_path times arguments; do
  case $path_kind in
    short) path=$short_path ;;
    long) path=$long_path ;;
    holding\ it) path="$long_path;C:\\Program Files\\Quorvel" ;;
  esac
  w reg add "$environment" /v Path /t REG_EXPAND_SZ /d "$path" /f >/dev/null
  snapshot before
  [ "$(machine_path)" = "$path" ] || fail "$name: the PATH to start from did not arrive whole"

  read -ra argv <<<"$arguments"
  [ -z "$folder" ] || argv+=("/D=$folder")
  folder=${folder:-C:\\Program Files\\Quorvel}
  for _ in $(seq "$times"); do
    w "$setup" "${argv[@]}" || fail "$name: the installer failed"
    "$wineserver" -w
  done
  expected_path=$path
  [ "$on_path" = yes ] && [ "$path_kind" != "holding it" ] && expected_path+=";$folder"
  check_install "$name" "$folder" "$expected_path"
  echo "ok: $name"
done 3<<'EOF'
default|long||no|1|/S
on the PATH|long||yes|1|/S /ADDTOPATH
found through the PATH|short||yes|1|/S /ADDTOPATH
already on the PATH|holding it||yes|1|/S /ADDTOPATH
installed twice, on the PATH|long||yes|2|/S /ADDTOPATH
a Chinese folder, on the PATH|long|C:\软件\Quorvel|yes|1|/S /ADDTOPATH
EOF

# The pages are Chinese: started without /S on a display, the installer's
# window is "Quorvel 安装". It is closed unused.
start_xvfb
w "$setup" >/dev/null 2>&1 &
app=$!
find_installer() { xdotool search --onlyvisible --name '^Quorvel 安装$' >/dev/null 2>&1; }
wait_for find_installer || fail "no installer window named Quorvel 安装: $(xdotool search --onlyvisible --name . getwindowname %@ 2>&1)"
"$wineserver" -k
echo "ok: the installer's pages are Chinese"
