#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the Linux suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the optimised build (program, tests and benchmarks) and its suite,
# the lock on Debian's own kernel in QEMU (tests/kernel), then the whole Windows program, its
# package and its suite under Wine. The first run also cross-builds Qt and libsodium for Windows
# into a cache outside the tree (scripts/mingw-deps.sh), and fetches Debian's kernel into another
# (tests/kernel), which later runs reuse.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Qt cache and Wine live under the home folder, which a bare CI shell may not name.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
scripts/setup.sh --tests

cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
# The lock on Debian's own kernel in QEMU, with emulated sticks (root only; 77 = skipped).
python3 tests/kernel/kernel_lock_test.py build/release/src/app/marvesk || [ $? -eq 77 ]

scripts/mingw-deps.sh >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw
cmake --build --preset mingw --target package
scripts/wine-tests.sh build/mingw
