#!/usr/bin/env bash
# Sets everything up, builds Marvesk and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target marvesk
program=build/release/src/app/marvesk
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: Marvesk runs on a virtual one (xvfb-run)."
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
