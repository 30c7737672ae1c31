# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, for std::thread
# and std::mutex), running the test executables under Wine.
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

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
set(MARVESK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")

# Qt and libsodium for MinGW, cross-built from Debian's sources by scripts/mingw-deps.sh into a
# cache outside the tree; "current" names the last build of its recipe. Qt's build tools (moc,
# rcc, uic) are the host's, of the same version.
if(DEFINED ENV{MARVESK_MINGW_CACHE})
  set(_marvesk_deps "$ENV{MARVESK_MINGW_CACHE}/current")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_marvesk_deps "$ENV{XDG_CACHE_HOME}/marvesk-mingw/current")
else()
  set(_marvesk_deps "$ENV{HOME}/.cache/marvesk-mingw/current")
endif()
set(MARVESK_MINGW_DEPS "${_marvesk_deps}" CACHE PATH "Qt and libsodium cross-built for MinGW (scripts/mingw-deps.sh)")
if(EXISTS "${MARVESK_MINGW_DEPS}/.complete")
  list(APPEND CMAKE_FIND_ROOT_PATH "${MARVESK_MINGW_DEPS}")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  set(ENV{PKG_CONFIG_LIBDIR} "${MARVESK_MINGW_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
