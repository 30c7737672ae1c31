#!/usr/bin/env bash
# Cross-builds Qt (qtbase) and libsodium for 64-bit Windows with Debian's MinGW-w64, from
# Debian's own source packages of the versions installed on this machine, into a cache outside
# the repository, and prints the folder that holds them. A second run reuses what is there.
# Beside them, licenses/ keeps their licence notices from the same sources (and how Qt was
# built), which the Windows package ships.
#
#   scripts/mingw-deps.sh
#
# MARVESK_MINGW_CACHE  the cache folder (default: $XDG_CACHE_HOME/marvesk-mingw, or
#                      ~/.cache/marvesk-mingw). Each build has its own subfolder named after the
#                      package versions and a digest of the recipe below, so changing either
#                      builds anew; "current" points at the last one built, which the MinGW
#                      toolchain file (cmake/mingw-w64-x86_64.cmake) uses.
# The sources come through apt itself, which checks every file against the archive's signed
# indexes, with a private list of deb-src entries so the machine's apt setup is left alone.
set -euo pipefail

cache=${MARVESK_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/marvesk-mingw}
jobs=${MARVESK_MINGW_JOBS:-2}

version_of() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null \
    || { echo "mingw-deps: $1 is not installed (run scripts/setup.sh --tests)" >&2; exit 1; }
}
# Qt's host tools (moc, rcc, uic) must be of the very version cross-built; libsodium follows the
# host's so both builds hash passwords with the same code.
qt_version=$(version_of qt6-base-dev-tools)
sodium_version=$(version_of libsodium-dev)

# The recipe: every option that shapes the result. A change here makes a new cache folder.
read -r -d '' toolchain <<'EOF' || true
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  # Only Core, Gui, Widgets and Test are used.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  # Debian's source leaves out wintab.h, which tablet input on Windows needs.
  -DFEATURE_tabletevent=OFF
)
sodium_options=(--host=x86_64-w64-mingw32 --disable-shared --enable-static)
# Qt 6.4's Windows platform plugin asks the dynamic OpenGL loader, left on, even with OpenGL off.
read -r -d '' qt_patch <<'EOF' || true
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(opengl) \&\& QT_CONFIG(dynamicgl)/' \
  src/plugins/platforms/windows/qwindowswindow.cpp
EOF

# The build folder follows the options (a changed option configures afresh); the result also
# follows the patch, which an existing build folder takes by rebuilding what it touches.
options=$(printf '%s\n' "$toolchain" "${qt_options[@]}" "${sodium_options[@]}" | sha256sum | cut -c1-12)
recipe=$(printf '%s\n' "$options" "$qt_patch" | sha256sum | cut -c1-12)
sources="qtbase-${qt_version}_libsodium-${sodium_version}"
key="${sources}_${recipe}"
prefix="$cache/$key"

# The notices of what the package ships of Qt and libsodium, from their source packages, beside
# the build; a build made before they were kept gets them from the sources fetched again.
ready() { [ -f "$prefix/.complete" ] && [ -f "$prefix/licenses/.complete" ]; }
if ready; then
  ln -sfn "$key" "$cache/current"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One build at a time per cache; a second run waits for the first and then reuses it.
exec 9>"$cache/.lock"
flock 9
if ready; then
  ln -sfn "$key" "$cache/current"
  echo "$prefix"
  exit 0
fi

# An interrupted build resumes from what it had done; builds of other recipes are dropped.
work="$cache/work-${sources}_${options}"
for other in "$cache"/work-*; do
  [ "$other" = "$work" ] || rm -rf "$other"
done
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/apt-cache/archives/partial" "$prefix"
log="$work/build.log"
if [ -f "$prefix/.complete" ]; then
  echo "mingw-deps: fetching the licence files of Qt $qt_version and libsodium $sodium_version for $prefix (log: $log)" >&2
else
  echo "mingw-deps: building Qt $qt_version and libsodium $sodium_version for MinGW into $prefix (log: $log)" >&2
fi

# The machine's own Debian entries, as deb-src, in a private folder.
shopt -s nullglob
for file in /etc/apt/sources.list.d/*.sources; do
  sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$work/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" \
    >"$work/sources.list.d/$(basename "$file").list"
done
shopt -u nullglob
apt_private=(
  -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources.list.d"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/apt-cache"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  # The private folders belong to whoever runs this; apt's download user need not write there.
  -o APT::Sandbox::User=root
)
[ "$(id -u)" -eq 0 ] || apt_private=("${apt_private[@]:0:${#apt_private[@]}-2}")
# A third-party entry without sources fails its own index only; apt-get source then says
# clearly if a package is still missing.
if [ ! -f "$work/.fetched" ]; then
  rm -rf "$work"/qt6-base-* "$work"/libsodium-* "$work"/*.dsc "$work"/*.tar.*
  apt-get "${apt_private[@]}" update -qq >>"$log" 2>&1 || true
  (cd "$work" && apt-get "${apt_private[@]}" source -qq "qt6-base=$qt_version" "libsodium=$sodium_version") >>"$log" 2>&1 \
    || { echo "mingw-deps: apt-get source failed; see $log" >&2; tail -5 "$log" >&2; exit 1; }
  touch "$work/.fetched"
fi

sodium_src=$(find "$work" -maxdepth 1 -type d -name 'libsodium-*' | head -1)
qt_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)

if [ ! -f "$prefix/.complete" ]; then
  printf '%s\n' "$toolchain" >"$prefix/toolchain.cmake"

  # libsodium, static, so the program carries it inside.
  if [ "$(cat "$work/.sodium-installed" 2>/dev/null)" != "$prefix" ]; then
    (
      cd "$sodium_src"
      ./autogen.sh -s
      CC=x86_64-w64-mingw32-gcc-posix ./configure "${sodium_options[@]}" --prefix="$prefix"
      make -j"$jobs"
      make install
    ) >>"$log" 2>&1 || { echo "mingw-deps: libsodium failed; see $log" >&2; tail -20 "$log" >&2; exit 1; }
    echo "$prefix" >"$work/.sodium-installed"
  fi

  # qtbase.
  (cd "$qt_src" && eval "$qt_patch") || { echo "mingw-deps: patching Qt failed" >&2; exit 1; }
  if [ "$(cat "$work/.qt-configured" 2>/dev/null)" != "$prefix" ]; then
    cmake -S "$qt_src" -B "$work/qt-build" -G Ninja "-DCMAKE_TOOLCHAIN_FILE=$prefix/toolchain.cmake" \
      "-DCMAKE_INSTALL_PREFIX=$prefix" "${qt_options[@]}" >>"$log" 2>&1 \
      || { echo "mingw-deps: configuring Qt failed; see $log" >&2; tail -20 "$log" >&2; exit 1; }
    echo "$prefix" >"$work/.qt-configured"
  fi
  # What the program and its tests link first, the rest of qtbase (other plugins) after.
  cmake --build "$work/qt-build" -j "$jobs" --target Widgets Test QWindowsIntegrationPlugin EntryPointImplementation \
    >>"$log" 2>&1 && cmake --build "$work/qt-build" -j "$jobs" >>"$log" 2>&1 \
    || { echo "mingw-deps: building Qt failed; see $log" >&2; tail -20 "$log" >&2; exit 1; }
  cmake --install "$work/qt-build" >>"$log" 2>&1 \
    || { echo "mingw-deps: installing Qt failed; see $log" >&2; tail -20 "$log" >&2; exit 1; }

  touch "$prefix/.complete"
fi

# Qt's licence texts and Debian's record of every part's copyright and licence (the bundled
# third-party code included), and libsodium's licence.
rm -rf "$prefix/licenses"
mkdir -p "$prefix/licenses/Qt" "$prefix/licenses/libsodium"
cp "$qt_src"/LICENSES/*.txt "$prefix/licenses/Qt/" \
  && cp "$qt_src/debian/copyright" "$prefix/licenses/Qt/copyright.txt" \
  && cp "$sodium_src/LICENSE" "$prefix/licenses/libsodium/LICENSE.txt" \
  && cp "$sodium_src/debian/copyright" "$prefix/licenses/libsodium/copyright.txt" \
  || { echo "mingw-deps: the licence files are missing from the sources in $work" >&2; exit 1; }
printf 'qt6-base %s\nlibsodium %s\n' "$qt_version" "$sodium_version" >"$prefix/licenses/sources.txt"
# What the LGPL asks of a changed library: the change, and how it was built.
{
  printf 'Qt (qtbase) is built from Debian'"'"'s source package qt6-base %s with this change:\n\n' "$qt_version"
  printf '%s\n\n' "$qt_patch"
  printf 'configured with CMake for 64-bit Windows (MinGW-w64) with these options:\n\n'
  printf '  %s\n' "${qt_options[@]}"
} >"$prefix/licenses/Qt/changes.txt"
touch "$prefix/licenses/.complete"

ln -sfn "$key" "$cache/current"
rm -rf "$work"
echo "$prefix"
