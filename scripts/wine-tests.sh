#!/usr/bin/env bash
# Runs a Windows build's tests under Wine, in that build's own prefix, on a virtual display of
# their own (Xvfb) where the window tests show their windows through Qt's Windows platform.
# Wine's background services are started first, with their output away from ctest's pipes, and
# stopped after, with the display.
#   scripts/wine-tests.sh [BUILD_DIR] [CTEST_ARGS...]     (default build/mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/mingw}" && pwd)
shift || true
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
stop() {
  WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "wine-tests: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"

mkdir -p "$WINEPREFIX"  # the server needs the folder; the first program fills it
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
# No window manager runs on this display: Wine would wait two seconds for one at every window it
# hides. Its windows are left unmanaged here.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
ctest --test-dir "$build" --output-on-failure --timeout 300 --no-tests=error "$@"
