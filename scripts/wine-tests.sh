#!/usr/bin/env bash
# Runs a Windows build's tests under Wine, in that build's own prefix. Wine's background
# services are started first, with their output away from ctest's pipes, and stopped after.
#   scripts/wine-tests.sh [BUILD_DIR]     (default build/mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/mingw}" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"  # the server needs the folder; the first program fills it
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
status=0
ctest --test-dir "$build" --output-on-failure --timeout 120 --no-tests=error || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
