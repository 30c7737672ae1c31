# Shared settings for every Marvesk target, and the two helpers that declare them.

add_library(marvesk_options INTERFACE)
target_include_directories(marvesk_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(MSVC)
  target_compile_options(marvesk_options INTERFACE /W4 /permissive- /utf-8)
  if(MARVESK_WERROR)
    target_compile_options(marvesk_options INTERFACE /WX)
  endif()
else()
  target_compile_options(marvesk_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
  if(MARVESK_WERROR)
    target_compile_options(marvesk_options INTERFACE -Werror)
  endif()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 warns of overlapping copies inside std::string at -O2 where there are none (PR 105651).
  target_compile_options(marvesk_options INTERFACE -Wno-restrict)
endif()
if(MARVESK_SANITIZE)
  target_compile_options(marvesk_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(marvesk_options INTERFACE -fsanitize=address,undefined)
endif()
if(WIN32)
  # The single-byte ("A") entry points are the ones the program speaks.
  target_compile_definitions(marvesk_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
if(CMAKE_CROSSCOMPILING AND WIN32)
  # One self-contained .exe per test, so Wine needs no MinGW runtime DLLs.
  target_link_options(marvesk_options INTERFACE -static)
endif()

# marvesk_library(NAME [QT] SOURCES ... [LIBS ...])
# A library of one layer. QT turns on moc and the resource compiler.
function(marvesk_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC marvesk_options ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
endfunction()

# marvesk_test(NAME [QT] SOURCES ... [LIBS ...])
# One test executable, run by ctest as one test. QT tests get a QApplication on the offscreen
# platform; the others get GoogleTest's own main.
function(marvesk_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE marvesk_options ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${name} PRIVATE marvesk_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Window tests find Qt's and MinGW's DLLs through cmake/wine-run and show their windows on
    # Qt's Windows platform, on the display scripts/wine-tests.sh gives them.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;QT_QPA_PLATFORM=windows;MARVESK_WINE_DLL_DIRS=${MARVESK_WINE_DLL_DIRS}")
  else()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
