#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the Linux suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the optimised build (program, tests and benchmarks) and its suite,
# then the Windows build's suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests

cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release

cmake --preset mingw >/dev/null
cmake --build --preset mingw
scripts/wine-tests.sh
