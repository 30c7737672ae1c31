#!/usr/bin/env bash
# The Windows package as a user gets it: marvesk-6.0-win64.zip holds the program, FAQ.txt and the
# DLLs it needs (stripped) and nothing else; unpacked into a folder of its own and started in a
# new Wine prefix, with no search path into the build, the program comes up and loads every DLL
# of its own from that folder.
#   package_wine_test.sh PACKAGE.zip OBJDUMP
set -euo pipefail
package=$1
objdump=$2
source "$(dirname "$0")/wine_driver.sh"

[ -f "$package" ] || fail "$package is missing: cmake --build --preset mingw --target package"
unpacked="$WINEPREFIX/drive_c/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$package") || fail "could not unpack $package"
folder="$unpacked/marvesk-6.0-win64"

expected="FAQ.txt
Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
marvesk.exe
platforms/qwindows.dll"
actual=$(cd "$folder" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort) || true
[ "$actual" = "$expected" ] || fail "the package holds:
$actual
instead of:
$expected"
for binary in "$folder"/*.dll "$folder"/platforms/*.dll "$folder"/marvesk.exe; do
  if "$objdump" -h "$binary" | grep -q '\.debug_'; then fail "$(basename "$binary") is not stripped"; fi
done

start_prefix
# Wine names each DLL it loads; the program's own must all come from the unpacked folder.
log="$WINEPREFIX/loaded.txt"
(cd "$folder" && WINEDEBUG=+loaddll wine ./marvesk.exe >/dev/null 2>"$log") &
program_pid=$!
gate=$(window_named '^Marvesk$')
shot_window "$gate" package_gate
kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start"
keys "$gate" Escape
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then fail "Cancel on the password gate left the program running"; fi
program_pid=

native=$(grep -o 'Loaded L"[^"]*" at [0-9a-fA-F]*: native' "$log" | sed 's/^Loaded L"//; s/" at .*//' | LC_ALL=C sort -u) || true
for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll qwindows.dll; do
  echo "$native" | grep -qi "unpacked.*\\\\$dll\$" || fail "$dll was not loaded from the unpacked folder:
$native"
done
outside=$(echo "$native" | grep -vi 'unpacked' | grep -vi '^C:\\\\windows\\\\') || true
[ -z "$outside" ] || fail "DLLs loaded from outside the package and the system:
$outside"
echo "passed"
