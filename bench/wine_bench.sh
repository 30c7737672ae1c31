#!/usr/bin/env bash
# The Windows program under Wine, on a virtual display (Xvfb), in a prefix of its own:
#   - what marvesk.exe costs while the main window sits idle for 10 s, beside a
#     minimal Qt dialog (minimal_dialog.exe): wake-ups a second (voluntary context switches of
#     all threads) and share of one core;
#   - how soon the main window shows a change made with `reg add` (wine_status_bench.exe).
# The MinGW build must hold the benchmarks: cmake --preset mingw -DMARVESK_BENCHMARKS=ON.
# Prints figures and asserts nothing.
#   bench/wine_bench.sh [BUILD_DIR] [ROUNDS]   (default build/mingw, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/mingw}")
rounds=${2:-50}
for built in "$build/src/app/marvesk.exe" "$build/src/app/wine_status_bench.exe" "$build/src/app/minimal_dialog.exe"; do
  [ -f "$built" ] || { echo "needs $built: cmake --preset mingw -DMARVESK_BENCHMARKS=ON && cmake --build --preset mingw" >&2; exit 2; }
done
for tool in Xvfb xdotool wine wineserver; do
  command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

export WINEPREFIX=$(mktemp -d) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
app=
stop() {
  set +e  # everything below runs, whatever fails
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$display_file"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
wine reg add 'HKLM\SYSTEM\CurrentControlSet\Services\USBSTOR' /v Start /t REG_DWORD /d 3 /f >/dev/null 2>&1

switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {printf "%d", s}'; }
ran() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }

wine "$build/src/app/marvesk.exe" >/dev/null 2>&1 &
app=$!
# The gate has no caption of its own: Qt names it after the application.
gate=$(xdotool search --sync --onlyvisible --name '^Marvesk$' | head -1)
xdotool windowfocus --sync "$gate" 2>/dev/null || xdotool windowfocus "$gate"
sleep 1  # Wine activates the window first
xdotool type --delay 80 Bramix
xdotool key Return
xdotool search --sync --onlyvisible --name '^Marvesk 6.0$' >/dev/null
sleep 2
s0=$(switches $app); r0=$(ran $app)
sleep 10
s1=$(switches $app); r1=$(ran $app)
printf "%-44s %10s %13s\n" "idle on the main window for 10 s" "wake-ups/s" "one core"
awk -v s=$((s1 - s0)) -v ns=$((r1 - r0)) 'BEGIN {printf "%-44s %10.1f %12.3f%%\n", "marvesk.exe", s / 10, 100 * ns / 1e10}'
kill $app; wait $app 2>/dev/null || true
wine "$build/src/app/minimal_dialog.exe" >/dev/null 2>&1 &
app=$!
xdotool search --sync --onlyvisible --name '^Minimal dialog$' >/dev/null
sleep 2
s0=$(switches $app); r0=$(ran $app)
sleep 10
s1=$(switches $app); r1=$(ran $app)
awk -v s=$((s1 - s0)) -v ns=$((r1 - r0)) 'BEGIN {printf "%-44s %10.1f %12.3f%%\n", "a minimal Qt dialog (label and button)", s / 10, 100 * ns / 1e10}'
kill $app; wait $app 2>/dev/null || true
app=

echo
echo "an outside change to the status on screen, $rounds each:"
wine "$build/src/app/wine_status_bench.exe" "$rounds" 2>/dev/null | tr -d '\r'
