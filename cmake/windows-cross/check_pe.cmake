# cmake -DREADOBJ=<llvm-readobj> -DOBJDUMP=<llvm-objdump> -DPROGRAM=<exe> -DMACHINE=<ARM64|AMD64>
#       -P check_pe.cmake
#
# The test of a Windows cross-build that cannot run here: PROGRAM is a 64-bit (PE32+) console
# executable for MACHINE, as its file header names the machine (IMAGE_FILE_MACHINE_<MACHINE>),
# and imports only the DLLs a plain Windows has (tests/windows/imports.cmake, which the x86_64
# build runs on its own program too).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${READOBJ}" --file-headers "${PROGRAM}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READOBJ} --file-headers ${PROGRAM} failed: ${errors}")
endif()
set(wanted
    "Machine: IMAGE_FILE_MACHINE_${MACHINE} "
    "IMAGE_FILE_EXECUTABLE_IMAGE "
    "Magic: 0x20B\n"
    "Subsystem: IMAGE_SUBSYSTEM_WINDOWS_CUI ")
set(missing "")
foreach(line IN LISTS wanted)
  string(FIND "${headers}" "${line}" at)
  if(at EQUAL -1)
    string(STRIP "${line}" line)
    list(APPEND missing "${line}")
  endif()
endforeach()
if(missing)
  string(REGEX MATCH "Machine: [^\n]*" machine "${headers}")
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${PROGRAM}: its headers lack ${missing} (${machine})")
endif()
message(STATUS "${PROGRAM}: PE32+ console executable for IMAGE_FILE_MACHINE_${MACHINE}")
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/imports.cmake)
