#!/usr/bin/env bash
# The real program on a virtual display (Xvfb), in a sandbox hive:
#   - time from start to the password dialog on screen, and the resident memory then (median of 5);
#   - what it costs while it sits idle for 10 s, on the password dialog and on the main window,
#     beside a minimal Qt dialog (bench/minimal_dialog) on the same display as the anchor:
#     wake-ups a second (voluntary context switches of all its threads, from /proc/PID/task/*/status)
#     and share of one core (the scheduler's own count, /proc/PID/task/*/schedstat);
#   - how soon the main window shows a change made outside: bench/main_window_bench on the same
#     display (`marvesk --lock` run beside it, and a file dropped into the sandbox's modprobe.d).
# Needs Xvfb and xdotool. Prints figures and asserts nothing.
#   bench/program_bench.sh [PROGRAM] [ROUNDS]   (default build/release/src/app/marvesk, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/src/app/marvesk}")
rounds=${2:-50}
benches=$(realpath "$(dirname "$program")/../../bench")
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "needs $tool: apt-get install -y xvfb xdotool" >&2; exit 2; }
done
for built in "$benches/minimal_dialog" "$benches/main_window_bench"; do
  [ -x "$built" ] || { echo "needs $built: cmake --build build/release" >&2; exit 2; }
done

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
hive=$(mktemp -d)
app=
stop() {
  set +e  # everything below runs, whatever fails
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$hive" "$display_file"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")" MARVESK_HIVE_DIR=$hive QT_QPA_PLATFORM=xcb

starts=() memory=()
for round in 1 2 3 4 5; do
  begin=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  app=$!
  xdotool search --sync --onlyvisible --pid $app >/dev/null
  end=$(date +%s%N)
  starts+=($(( (end - begin) / 1000000 )))
  memory+=($(awk '/VmRSS/ {print $2}' /proc/$app/status))
  kill $app; wait $app 2>/dev/null || true
  app=
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
echo "start to the password dialog on screen: median $(median "${starts[@]}") ms (of ${starts[*]})"
echo "resident memory then: median $(( $(median "${memory[@]}") / 1024 )) MiB"

# Wake-ups and processor time of every thread of a process, summed.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {printf "%d", s}'; }
ran() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
idle() {  # PID WHAT
  local s0 r0 s1 r1
  s0=$(switches "$1"); r0=$(ran "$1")
  sleep 10
  s1=$(switches "$1"); r1=$(ran "$1")
  awk -v what="$2" -v s=$((s1 - s0)) -v ns=$((r1 - r0)) \
    'BEGIN {printf "%-44s %7.1f %12.3f%%\n", what, s / 10, 100 * ns / 1e9 / 10}'
}

echo
printf "%-44s %7s %13s\n" "idle for 10 s" "wake-ups/s" "one core"
"$program" >/dev/null 2>&1 &
app=$!
xdotool search --sync --onlyvisible --pid $app >/dev/null
sleep 1
idle $app "marvesk, the password dialog (caret blinking)"
xdotool type Bramix
xdotool key Return
xdotool search --sync --onlyvisible --name '^Marvesk 6.0$' >/dev/null
sleep 1
idle $app "marvesk, the main window"
kill $app; wait $app 2>/dev/null || true
"$benches/minimal_dialog" >/dev/null 2>&1 &
app=$!
xdotool search --sync --onlyvisible --pid $app >/dev/null
sleep 1
idle $app "a minimal Qt dialog (label and button)"
kill $app; wait $app 2>/dev/null || true
app=

echo
echo "an outside change to the status on screen, $rounds each:"
"$benches/main_window_bench" "$rounds" "$program" 2>/dev/null
