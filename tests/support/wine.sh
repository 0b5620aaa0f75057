# Sourced by the scripts that run the Windows build under Wine: the Wine
# that tools/wine-run.sh runs (QUORVEL_WINE), its server, and Wine's names
# for this machine's paths.
wine=${QUORVEL_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

# A Unix path as Wine's Z: drive names it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
