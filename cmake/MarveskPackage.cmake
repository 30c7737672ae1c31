# What the Windows package carries beside the program: texts with Windows line ends, and the
# licence notices of everything it ships.

# marvesk_copy_crlf(IN OUT)
# Copies a text file with CR LF line ends, which Notepad before Windows 10 needs, at configure
# time; a change to IN configures again.
function(marvesk_copy_crlf in out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${in}")
  file(READ "${in}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  if(EXISTS "${out}")
    file(READ "${out}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${out}" "${text}")
endfunction()

# marvesk_package_licenses(FOLDER)
# Fills FOLDER with the licence notices of what the package ships: Qt's and libsodium's, which
# scripts/mingw-deps.sh keeps from their source packages, and those of MinGW-w64's runtime DLLs
# and start-up code, from the Debian packages the cross compiler took them from.
function(marvesk_package_licenses folder)
  set(kept "${MARVESK_MINGW_DEPS}/licenses")
  if(NOT EXISTS "${kept}/.complete")
    message(FATAL_ERROR "No licence files in ${kept}: run scripts/mingw-deps.sh again, which adds them")
  endif()
  file(REMOVE_RECURSE "${folder}")
  file(GLOB_RECURSE notices RELATIVE "${kept}" "${kept}/*.txt")
  foreach(notice IN LISTS notices)
    marvesk_copy_crlf("${kept}/${notice}" "${folder}/${notice}")
  endforeach()

  # The GCC runtime (libstdc++, libgcc) and MinGW-w64 (winpthreads, the start-up code in every
  # program): each DLL's Debian package and its copyright record.
  set(records)
  foreach(dll IN LISTS MARVESK_MINGW_RUNTIME_DLLS)
    get_filename_component(real "${dll}" REALPATH)
    execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      execute_process(COMMAND dpkg-query -S "${dll}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    endif()
    string(REGEX REPLACE ":.*" "" package "${owner}")
    if(failed OR NOT EXISTS "/usr/share/doc/${package}/copyright")
      message(FATAL_ERROR "No Debian copyright record for ${dll}")
    endif()
    list(APPEND records "${package}")
  endforeach()
  list(REMOVE_DUPLICATES records)
  foreach(package IN LISTS records)
    marvesk_copy_crlf("/usr/share/doc/${package}/copyright" "${folder}/MinGW-w64/${package}-copyright.txt")
  endforeach()
  # The GPL those records name, with the GCC Runtime Library Exception they hold.
  marvesk_copy_crlf(/usr/share/common-licenses/GPL-3 "${folder}/MinGW-w64/GPL-3.txt")
endfunction()
