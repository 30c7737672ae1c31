#!/usr/bin/env bash
# The real program on a virtual display: time from start to the password dialog on screen and
# the resident memory then (median of 5 starts), then the share of one core it takes while it
# sits idle on its main window for 10 seconds. Needs Xvfb and xdotool.
#   bench/program_bench.sh [PROGRAM]     (default build/release/src/app/marvesk)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/src/app/marvesk}")
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "needs $tool: apt-get install -y xvfb xdotool" >&2; exit 2; }
done

display=99
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
hive=$(mktemp -d)
app=
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$hive"' EXIT
export DISPLAY=:$display MARVESK_HIVE_DIR=$hive
sleep 1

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
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
echo "start to the password dialog on screen: median $(median "${starts[@]}") ms (of ${starts[*]})"
echo "resident memory then: median $(( $(median "${memory[@]}") / 1024 )) MiB"

"$program" >/dev/null 2>&1 &
app=$!
xdotool search --sync --onlyvisible --pid $app >/dev/null
xdotool type Bramix
xdotool key Return
sleep 2
# The scheduler's exact count of the time the program ran, in nanoseconds.
ran() { awk '{print $1}' /proc/$app/schedstat; }
before=$(ran)
sleep 10
after=$(ran)
echo "idle on the main window for 10 s: $(awk -v ns=$((after - before)) 'BEGIN {printf "%.2f", 100 * ns / 1e9 / 10}')% of one core"
