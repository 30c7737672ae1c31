#!/usr/bin/env bash
# The Windows package as a user gets it: marvesk-6.0-win64.zip holds the program, its console
# twin, FAQ.txt, the licence notices and the DLLs it needs (stripped) and nothing else; unpacked
# into a folder of its own in a new Wine prefix, with no search path into the build, the program
# comes up with the system's visual style and loads every DLL of its own from that folder, and
# the twin runs the command line in cmd with its exit status, even copied on its own.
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
marvesk-cli.exe
marvesk.exe
platforms/qwindows.dll
styles/qwindowsvistastyle.dll"
actual=$(cd "$folder" 2>/dev/null && find . -type f -not -path './licenses/*' | sed 's|^\./||' | LC_ALL=C sort) || true
[ "$actual" = "$expected" ] || fail "the package holds:
$actual
instead of:
$expected"
for binary in "$folder"/*.dll "$folder"/*/*.dll "$folder"/*.exe; do
  if "$objdump" -h "$binary" | grep -q '\.debug_'; then fail "$(basename "$binary") is not stripped"; fi
done

# Text a Windows user opens in Notepad: CR LF at every line end.
crlf_only() {
  local lines endings
  lines=$(tr -cd '\n' <"$1" | wc -c)
  endings=$(grep -c $'\r$' "$1") || true
  [ "$lines" -gt 0 ] && [ "$endings" -ge "$lines" ]
}
crlf_only "$folder/FAQ.txt" || fail "FAQ.txt has line ends other than CR LF"
grep -q 'marvesk-cli --lock' "$folder/FAQ.txt" || fail "FAQ.txt is not the one written for Windows"
if grep -Eq 'modprobe|udev|sudo' "$folder/FAQ.txt"; then fail "FAQ.txt talks about Linux"; fi
grep -q 'licenses' "$folder/FAQ.txt" || fail "FAQ.txt does not name the licences"

# The licence notices of Qt, libsodium and the MinGW-w64 runtime, each non-empty and with the
# text that makes it what it is.
while IFS='|' read -r file text; do
  [ -s "$folder/licenses/$file" ] || fail "licenses/$file is missing or empty"
  grep -q "$text" "$folder/licenses/$file" || fail "licenses/$file does not hold \"$text\""
  crlf_only "$folder/licenses/$file" || fail "licenses/$file has line ends other than CR LF"
done <<'LIST'
Qt/LGPL-3.0-only.txt|GNU LESSER GENERAL PUBLIC LICENSE
Qt/GPL-3.0-only.txt|GNU GENERAL PUBLIC LICENSE
Qt/copyright.txt|Upstream-Name
Qt/changes.txt|qt6-base
libsodium/LICENSE.txt|ISC License
sources.txt|libsodium
MinGW-w64/GPL-3.txt|GNU GENERAL PUBLIC LICENSE
LIST
grep -lq 'GCC RUNTIME LIBRARY EXCEPTION' "$folder"/licenses/MinGW-w64/*-copyright.txt \
  || fail "no notice of the GCC Runtime Library Exception in licenses/MinGW-w64"
grep -lq 'winpthreads' "$folder"/licenses/MinGW-w64/*-copyright.txt \
  || fail "no notice of winpthreads in licenses/MinGW-w64"

start_prefix
# Wine names each DLL it loads; the program's own must all come from the unpacked folder, the
# visual-style plugin among them. Qt says which plugins it loads too (Wine hands WINEQT_ settings
# to the program as QT_): the style's plugin, loaded only for the style the program draws with.
log="$WINEPREFIX/loaded.txt"
(cd "$folder" && WINEDEBUG=+loaddll WINEQT_DEBUG_PLUGINS=1 WINEQT_FORCE_STDERR_LOGGING=1 \
  wine ./marvesk.exe >/dev/null 2>"$log") &
program_pid=$!
gate=$(window_named '^Marvesk$')
shot_window "$gate" package_gate
kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start"
keys "$gate" Escape
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then fail "Cancel on the password gate left the program running"; fi
program_pid=

native=$(grep -o 'Loaded L"[^"]*" at [0-9a-fA-F]*: native' "$log" | sed 's/^Loaded L"//; s/" at .*//' | LC_ALL=C sort -u) || true
for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll qwindows.dll qwindowsvistastyle.dll; do
  echo "$native" | grep -qi "unpacked.*\\\\$dll\$" || fail "$dll was not loaded from the unpacked folder:
$native"
done
style_plugin=$(grep -A12 'Found metadata in lib .*/styles/qwindowsvistastyle.dll' "$log") || true
[[ "$style_plugin" == *'"windowsvista"'* ]] || fail "the style plugin does not offer the windowsvista style:
$style_plugin"
grep -q 'styles/qwindowsvistastyle.dll" loaded library' "$log" \
  || fail "Qt did not load the windowsvista style: $(grep -i style "$log" | head -5)"
outside=$(echo "$native" | grep -vi 'unpacked' | grep -vi '^C:\\\\windows\\\\') || true
[ -z "$outside" ] || fail "DLLs loaded from outside the package and the system:
$outside"

# The console twin in cmd, as a script runs it: cmd waits for each run, its output comes in
# place, and %ERRORLEVEL% is its exit status. Copied on its own it needs nothing beside it. The
# windowed program still takes the same options (a batch file waits for it too).
mkdir -p "$WINEPREFIX/drive_c/alone"
cp "$folder/marvesk-cli.exe" "$WINEPREFIX/drive_c/alone/"
printf '%s\r\n' '@echo off' 'cd /d C:\unpacked\marvesk-6.0-win64' \
  'marvesk-cli.exe --status' 'echo exit %ERRORLEVEL%' \
  'marvesk-cli.exe --lock' 'echo exit %ERRORLEVEL%' \
  'C:\alone\marvesk-cli.exe --status' 'echo exit %ERRORLEVEL%' \
  'marvesk-cli.exe --unlock' 'echo exit %ERRORLEVEL%' \
  'marvesk-cli.exe --status' 'echo exit %ERRORLEVEL%' \
  'marvesk-cli.exe --unknown 2>nul' 'echo exit %ERRORLEVEL%' \
  'marvesk-cli.exe 2>nul' 'echo exit %ERRORLEVEL%' \
  'marvesk.exe --status' 'echo exit %ERRORLEVEL%' >"$WINEPREFIX/drive_c/script.bat"
said=$(wine cmd /c 'C:\script.bat' 2>/dev/null </dev/null | tr -d '\r') || true
expected_said="unknown USBSTOR=missing UASPStor=missing
exit 0
locked
exit 0
locked
exit 0
unlocked
exit 0
unlocked
exit 0
exit 2
exit 2
unlocked
exit 0"
[ "$said" = "$expected_said" ] || fail "the console twin in cmd said:
$said
instead of:
$expected_said"
start=$(wine reg query 'HKLM\SYSTEM\CurrentControlSet\Services\USBSTOR' /v Start 2>/dev/null | tr -d '\r' | awk '$1 == "Start" { print $3 }') || true
[ "$start" = "0x3" ] || fail "Start is '$start' after the twin's unlock"
echo "passed"
