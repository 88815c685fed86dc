# quarvel_take_sources(OUT SOURCE FILES...): a library compiled from sources that come inside a
# larger tree, as Debian ships them (zlib inside binutils' sources, libbacktrace inside GCC's).
# SOURCE is that tree: a folder, or an archive of it (with one top folder), from which only the
# FILES named (paths in the tree) are taken out, into the build folder, once per archive. OUT is
# set to the tree's folder.
function(quarvel_take_sources out source)
  if(IS_DIRECTORY "${source}")
    set(${out} "${source}" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name "${source}" NAME)
  set(unpacked "${CMAKE_BINARY_DIR}/sources/${name}")
  set(stamp "${unpacked}.files")
  set(previous "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" previous)
  endif()
  if(NOT previous STREQUAL "${ARGN}")
    file(REMOVE_RECURSE "${unpacked}")
    file(MAKE_DIRECTORY "${unpacked}")
    # With tar: binutils' archive repeats some files as hard links to themselves, which CMake's
    # own extraction refuses.
    find_program(QUARVEL_TAR tar REQUIRED)
    set(patterns ${ARGN})
    list(TRANSFORM patterns PREPEND "*/")
    execute_process(COMMAND "${QUARVEL_TAR}" -xf "${source}" --wildcards ${patterns}
                    WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "taking ${ARGN} out of ${source} failed: ${errors}")
    endif()
    file(WRITE "${stamp}" "${ARGN}")
  endif()
  file(GLOB top LIST_DIRECTORIES true "${unpacked}/*")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()
