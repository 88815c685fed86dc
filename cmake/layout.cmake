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
set(QUARVEL_USES_os error fs text)
set(QUARVEL_USES_term os text)
set(QUARVEL_USES_log text)
set(QUARVEL_USES_argparse term text)
set(QUARVEL_USES_process "")
set(QUARVEL_USES_memory "")
# Where the Git for Windows installation is: Git and its ssh keep their system files in it, read
# by the reader and by ssh, neither of which may use the other.
set(QUARVEL_USES_installation error fs os text)
set(QUARVEL_USES_git error fs installation os text)
set(QUARVEL_USES_ssh error fs installation os text)
set(QUARVEL_USES_browser error log os text)
set(QUARVEL_USES_lib_cli error log term text os git ssh)
set(QUARVEL_USES_args argparse process term)
# The program itself: its entry point starts the process (with os, it reads the environment
# once), runs the command through lib_cli and browser, and writes the commit's id (git) and the
# error report (error, log, text). It also reaches what the public headers of those show:
# argparse and term through args.hpp.
set(QUARVEL_USES_quarvel args lib_cli browser error git log process text memory argparse term os)

# Besides the table, the configure step checks three rules once every node is defined (see
# quarvel_check_layout below):
#   - a library or program links a library of ours only when one of its files includes one of
#     that library's headers: a use that nothing needs is an arrow the picture does not have;
#   - a PUBLIC link is for what the library's public headers include, and nothing else: the
#     rest is PRIVATE, so that a library's users do not get its uses for free;
#   - what a node reaches through the PUBLIC links of what it links is in its own row of the
#     table too: a header it can include is a use it has.

# quarvel_library(NAME SOURCES src... [PUBLIC lib...] [PRIVATE lib...] [EXTERNAL target...]
#                 [PUBLIC_HEADERS header...])
# Defines the static library qv_NAME from the sources given (no globs: a file belongs to the
# library because it is listed), with include/ public and the folder itself private. PUBLIC and
# PRIVATE name our own libraries, without the qv_ prefix; EXTERNAL names outside ones (zlib).
# PUBLIC_HEADERS names the public headers of a library without an include/ folder.
function(quarvel_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE;EXTERNAL;PUBLIC_HEADERS")
  _quarvel_check_arrows(${name} ${arg_PUBLIC} ${arg_PRIVATE})
  add_library(qv_${name} STATIC ${arg_SOURCES})
  file(GLOB_RECURSE headers ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  file(GLOB_RECURSE public_headers ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp)
  list(TRANSFORM arg_PUBLIC_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(APPEND public_headers ${arg_PUBLIC_HEADERS})
  _quarvel_node(${name} qv_${name} "${headers}" "${public_headers}" "${arg_PUBLIC}"
                "${arg_PRIVATE}")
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

# quarvel_program(NAME SOURCES src... USES lib...): the executable NAME, a node of the table
# like the libraries, linking the libraries it uses privately.
function(quarvel_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  _quarvel_check_arrows(${name} ${arg_USES})
  add_executable(${name} ${arg_SOURCES})
  _quarvel_node(${name} ${name} "" "" "" "${arg_USES}")
  list(TRANSFORM arg_USES PREPEND qv_)
  target_link_libraries(${name} PRIVATE ${arg_USES})
endfunction()

# quarvel_add(NAME SOURCES src... USES lib...): more sources and private uses of a library or
# program already defined, for the platforms or configurations that need them.
function(quarvel_add name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  _quarvel_check_arrows(${name} ${arg_USES})
  get_property(target GLOBAL PROPERTY QUARVEL_TARGET_${name})
  target_sources(${target} PRIVATE ${arg_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUARVEL_LINKS_${name} ${arg_USES})
  list(TRANSFORM arg_USES PREPEND qv_)
  target_link_libraries(${target} PRIVATE ${arg_USES})
endfunction()

function(_quarvel_check_arrows name)
  foreach(dep IN LISTS ARGN)
    if(NOT dep IN_LIST QUARVEL_USES_${name})
      message(FATAL_ERROR "qv_${name} may not use qv_${dep} (cmake/layout.cmake: QUARVEL_USES_${name})")
    endif()
  endforeach()
endfunction()

# Records a node for quarvel_check_layout: its target, headers, public headers and links. Its
# sources are the target's, read at the check, so that those added later count too.
function(_quarvel_node name target headers public_headers public private)
  set_property(GLOBAL APPEND PROPERTY QUARVEL_NODES ${name})
  set_property(GLOBAL PROPERTY QUARVEL_TARGET_${name} ${target})
  set_property(GLOBAL PROPERTY QUARVEL_FILES_${name} ${headers})
  set_property(GLOBAL PROPERTY QUARVEL_PUBLIC_HEADERS_${name} ${public_headers})
  set_property(GLOBAL PROPERTY QUARVEL_PUBLIC_${name} ${public})
  set_property(GLOBAL PROPERTY QUARVEL_LINKS_${name} ${public} ${private})
endfunction()

# The libraries of ours that FILES include, by the folder of the include ("git/remote.hpp"
# names git; the program's own "args.hpp" names args), into the variable OUT.
function(_quarvel_included out)
  set(found "")
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "include[ \t]*[\"<]([a-z_]+)/")
        list(APPEND found ${CMAKE_MATCH_1})
      elseif(line MATCHES "include[ \t]*\"args\\.hpp\"")
        list(APPEND found args)
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# What NAME reaches through the PUBLIC links of LINKS, transitively, into OUT.
function(_quarvel_reached out)
  set(reached "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue dep)
    get_property(public GLOBAL PROPERTY QUARVEL_PUBLIC_${dep})
    foreach(next IN LISTS public)
      if(NOT next IN_LIST reached)
        list(APPEND reached ${next})
        list(APPEND queue ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} "${reached}" PARENT_SCOPE)
endfunction()

# The three rules above, over every node defined; called once the top-level directory is done.
function(quarvel_check_layout)
  get_property(nodes GLOBAL PROPERTY QUARVEL_NODES)
  foreach(name IN LISTS nodes)
    get_property(files GLOBAL PROPERTY QUARVEL_FILES_${name})
    get_property(target GLOBAL PROPERTY QUARVEL_TARGET_${name})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE "${source}")
        set(source ${source_dir}/${source})
      endif()
      if(EXISTS ${source})  # generated sources are not ours to read
        list(APPEND files ${source})
      endif()
    endforeach()
    get_property(public_headers GLOBAL PROPERTY QUARVEL_PUBLIC_HEADERS_${name})
    get_property(public GLOBAL PROPERTY QUARVEL_PUBLIC_${name})
    get_property(links GLOBAL PROPERTY QUARVEL_LINKS_${name})
    _quarvel_included(included ${files})
    foreach(dep IN LISTS links)
      if(NOT dep IN_LIST included)
        message(SEND_ERROR "${target} links qv_${dep}, but none of its files includes a "
                            "header of qv_${dep}: remove the link and its row in "
                            "cmake/layout.cmake")
      endif()
    endforeach()
    _quarvel_included(shown ${public_headers})
    foreach(dep IN LISTS public)
      if(NOT dep IN_LIST shown)
        message(SEND_ERROR "${target} links qv_${dep} PUBLIC, but none of its public headers "
                            "includes a header of qv_${dep}: link it PRIVATE")
      endif()
    endforeach()
    _quarvel_reached(reached ${links})
    foreach(dep IN LISTS reached)
      if(NOT dep STREQUAL name AND NOT dep IN_LIST QUARVEL_USES_${name})
        message(SEND_ERROR "${target} reaches qv_${dep} through a PUBLIC link, but "
                            "cmake/layout.cmake does not let it use qv_${dep} "
                            "(QUARVEL_USES_${name})")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quarvel_check_layout)
