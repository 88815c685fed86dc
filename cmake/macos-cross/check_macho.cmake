# cmake -DOBJDUMP=<llvm-objdump> -DBINARY=<file> -DCPU=<ARM64|X86_64> -DMINOS=<13.0> -P check_macho.cmake
#
# The test of a macOS cross-build, whose executable cannot run here: BINARY is a 64-bit Mach-O
# executable for CPU (as llvm-objdump names it) built for macOS MINOS, which loads the system's C
# library, zlib and the two frameworks of the browser opener, and nothing but those, libc++ and
# libc++abi.
cmake_minimum_required(VERSION 3.25)
set(allowed
    /usr/lib/libSystem.B.dylib /usr/lib/libz.1.dylib /usr/lib/libc++.1.dylib /usr/lib/libc++abi.dylib
    /System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation
    /System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices)
set(required
    /usr/lib/libSystem.B.dylib /usr/lib/libz.1.dylib
    /System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation
    /System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices)

execute_process(COMMAND "${OBJDUMP}" --macho --private-headers "${BINARY}"
                OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${BINARY}")
endif()
string(REPLACE ";" "," headers "${headers}")
string(REPLACE "\n" ";" lines "${headers}")

set(executable FALSE)
set(platform "")
set(minos "")
set(libraries "")
set(in "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE " +" " " line "${line}")
  if(line MATCHES "^MH_MAGIC_64 ${CPU} [A-Z0-9_]+ 0x[0-9a-f]+ EXECUTE ")
    set(executable TRUE)
  elseif(line MATCHES "^cmd (LC_BUILD_VERSION|LC_LOAD_DYLIB)$")
    set(in "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^cmd ")
    set(in "")
  elseif(in STREQUAL "LC_BUILD_VERSION" AND line MATCHES "^platform (.*)$")
    set(platform "${CMAKE_MATCH_1}")
  elseif(in STREQUAL "LC_BUILD_VERSION" AND line MATCHES "^minos (.*)$")
    set(minos "${CMAKE_MATCH_1}")
  elseif(in STREQUAL "LC_LOAD_DYLIB" AND line MATCHES "^name ([^ ]+)")
    list(APPEND libraries "${CMAKE_MATCH_1}")
    set(in "")
  endif()
endforeach()

if(NOT executable)
  message(FATAL_ERROR "${BINARY} is not a 64-bit Mach-O executable for ${CPU}")
endif()
if(NOT platform STREQUAL "macos" OR NOT minos STREQUAL "${MINOS}")
  message(FATAL_ERROR "${BINARY} is built for '${platform}' '${minos}', not macos ${MINOS}")
endif()
foreach(library IN LISTS libraries)
  if(NOT library IN_LIST allowed)
    message(FATAL_ERROR "${BINARY} loads an unexpected library: ${library}")
  endif()
endforeach()
foreach(library IN LISTS required)
  if(NOT library IN_LIST libraries)
    message(FATAL_ERROR "${BINARY} does not load ${library}")
  endif()
endforeach()
message(STATUS "${BINARY}: Mach-O ${CPU} executable for macOS ${MINOS}; loads ${libraries}")
