# The libraries of src/ and the graph of who may use whom, held by the build.
#
# Each library keeps the headers others may include in its public include directory,
# include/<name>/, and everything else private to its target: a library that does not link it,
# or links it without being allowed to, cannot include its headers. The tests, fuzz targets and
# benchmarks reach a library's private headers through qv_<name>_internals, which nothing in
# src/ may link.
#
# QUARVEL_USES_<name> lists what library <name> may use. quarvel_library() refuses any other
# arrow at configure time, so a change of design shows up here, not as a convenience elsewhere.
# The picture it keeps: text is a leaf; the Git reader knows nothing of GitHub, the tool, the
# terminal or the log; ssh stands beside the reader, not on it; the filesystem library knows no
# format and no terminal; errors know no terminal.
set(QUARVEL_USES_text "")
set(QUARVEL_USES_error text)
set(QUARVEL_USES_fs error text)
set(QUARVEL_USES_os fs text)
set(QUARVEL_USES_term "")
set(QUARVEL_USES_log term text)
set(QUARVEL_USES_argparse term text os)
set(QUARVEL_USES_process "")
set(QUARVEL_USES_memory "")
set(QUARVEL_USES_git error fs os text)
set(QUARVEL_USES_ssh error fs os text)
set(QUARVEL_USES_browser error log os text)
set(QUARVEL_USES_lib_cli error log term text os git ssh)
set(QUARVEL_USES_args argparse process)

# quarvel_library(NAME SOURCES src... [PUBLIC lib...] [PRIVATE lib...] [EXTERNAL target...])
# Defines the static library qv_NAME from the sources given (no globs: a file belongs to the
# library because it is listed), with include/ public and the folder itself private. PUBLIC and
# PRIVATE name our own libraries, without the qv_ prefix; EXTERNAL names outside ones (zlib).
function(quarvel_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE;EXTERNAL")
  foreach(dep IN LISTS arg_PUBLIC arg_PRIVATE)
    if(NOT dep IN_LIST QUARVEL_USES_${name})
      message(FATAL_ERROR "qv_${name} may not use qv_${dep} (cmake/layout.cmake: QUARVEL_USES_${name})")
    endif()
  endforeach()
  add_library(qv_${name} STATIC ${arg_SOURCES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(qv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(qv_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM arg_PUBLIC PREPEND qv_)
  list(TRANSFORM arg_PRIVATE PREPEND qv_)
  target_link_libraries(qv_${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} ${arg_EXTERNAL})
  # For tests, fuzz targets and benchmarks only: the private headers, included by their path
  # from src/platform (`git/refs/head.hpp`) or src (`lib_cli/src/lib/report.hpp`).
  add_library(qv_${name}_internals INTERFACE)
  target_include_directories(qv_${name}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/src/platform ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qv_${name}_internals INTERFACE qv_${name} ${arg_PRIVATE} ${arg_EXTERNAL})
endfunction()
