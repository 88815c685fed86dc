# Fails when the program imports a DLL outside the allowed set: KERNEL32 (and the ADVAPI32 and
# SHELL32 of the account and the shell, and OLE32 for the COM the shell's open verb wants), and
# the system's C runtime (msvcrt.dll, or the Universal CRT's ucrtbase.dll and its
# api-ms-win-crt-* forwarders). A DLL of the build's own runtime (libstdc++-6.dll,
# libgcc_s_*.dll, libwinpthread-1.dll, zlib1.dll) would not be on a user's machine.
#
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<exe> -P imports.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${errors}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no import table found in ${PROGRAM}")
endif()
set(refused "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  message(STATUS "imports ${dll}")
  if(NOT name MATCHES "^(kernel32|advapi32|shell32|ole32|msvcrt|ucrtbase)\\.dll$"
     AND NOT name MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$")
    list(APPEND refused "${dll}")
  endif()
endforeach()
if(refused)
  message(FATAL_ERROR "${PROGRAM} imports DLLs outside the allowed set: ${refused}")
endif()
