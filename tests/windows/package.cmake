# The .zip that ./dev package ships, made by CPack from this build: one folder holding the
# program, the licence, the README and (when mandoc made it) the manual as text, the program
# stripped of the debug sections the build keeps, and still starting.
#
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOBJDUMP=<objdump> -DPROGRAM=<built exe>
#         -DMANUAL=<0|1> -DWORK=<dir> [-DWINE=<wine64> -DWINEPREFIX=<dir>] -P package.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")

# The section names of a PE file, as objdump -h lists them.
function(sections out file)
  execute_process(COMMAND "${OBJDUMP}" -h "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${file} failed: ${errors}")
  endif()
  string(REGEX MATCHALL "\n +[0-9]+ +[^ \n]+" rows "${dump}")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n +[0-9]+ +" "" name "${row}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The check means something only while the build keeps debug sections for the package to drop.
sections(built "${PROGRAM}")
list(FILTER built INCLUDE REGEX "^\\.debug_")
if(NOT built)
  message(FATAL_ERROR "${PROGRAM} has no .debug_ sections: nothing shows that the package "
                      "strips them")
endif()

execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -G ZIP -B "${WORK}/out"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${out}${err}")
endif()
file(GLOB zips "${WORK}/out/*.zip")
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .zip files, not one: ${zips}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zips}" WORKING_DIRECTORY "${WORK}/unpacked"
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unpacking ${zips} failed: ${err}")
endif()

get_filename_component(top "${zips}" NAME_WLE)
set(expected "${top}/LICENSE.txt;${top}/README.md;${top}/quarvel.exe")
if(MANUAL)
  list(APPEND expected "${top}/quarvel.txt")
endif()
list(SORT expected)
file(GLOB_RECURSE found RELATIVE "${WORK}/unpacked" "${WORK}/unpacked/*")
list(SORT found)
set(failures "")
list(JOIN found ", " found_text)
if(NOT found STREQUAL expected)
  list(JOIN expected ", " expected_text)
  list(APPEND failures "the archive holds ${found_text}, not ${expected_text}")
endif()

set(exe "${WORK}/unpacked/${top}/quarvel.exe")
if(EXISTS "${exe}")
  sections(packed "${exe}")
  set(debug "${packed}")
  list(FILTER debug INCLUDE REGEX "^\\.debug_")
  if(debug)
    list(JOIN debug ", " debug_text)
    list(APPEND failures "the packaged quarvel.exe keeps debug sections: ${debug_text}")
  endif()
  if(NOT ".text" IN_LIST packed)
    list(APPEND failures "the packaged quarvel.exe has no .text section")
  endif()
  if(WINE)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${WINEPREFIX}" WINEDEBUG=-all
                            "${WINE}" "${exe}" --version
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^quarvel ")
      list(APPEND failures "the packaged quarvel.exe --version: exit ${status}, '${out}' ${err}")
    endif()
  else()
    message(STATUS "not run: no Wine")
  endif()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${zips}:\n  ${text}")
endif()
message(STATUS "${top}.zip: ${found_text}; quarvel.exe without debug sections")
file(REMOVE_RECURSE "${WORK}")
