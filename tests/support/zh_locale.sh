# Sourced by the scripts that run Quorvel in Chinese: ensure_zh_locale makes
# sure the zh_CN.UTF-8 locale exists, generating it with locale-gen (as root)
# when missing, and exits with 77 (skipped) when it cannot.
ensure_zh_locale() {
  has_locale() { locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; }
  has_locale && return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v locale-gen >/dev/null; then
    echo "skipped: the zh_CN.UTF-8 locale is missing and cannot be generated here (as root: locale-gen)"
    exit 77
  fi
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen --keep-existing >/dev/null
  has_locale || { echo "FAIL: locale-gen did not make zh_CN.UTF-8" >&2; exit 1; }
}
