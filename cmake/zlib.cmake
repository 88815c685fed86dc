# zlib compiled from its sources as part of this build, for a target that no package has it for
# (Windows on aarch64): QUARVEL_ZLIB_SOURCE names zlib's source folder, or an archive that holds
# it as TOP/zlib/ (binutils' sources carry a copy), taken out into the build folder once. Only
# the inflating side, all the Git reader uses, as ZLIB::ZLIB, the name find_package(ZLIB) gives.
enable_language(C)
set(sources adler32.c crc32.c inffast.c inflate.c inftrees.c zutil.c)
set(headers zlib.h zconf.h zutil.h gzguts.h crc32.h inffast.h inffixed.h inflate.h inftrees.h)
if(IS_DIRECTORY "${QUARVEL_ZLIB_SOURCE}")
  set(zlib_dir "${QUARVEL_ZLIB_SOURCE}")
else()
  set(unpacked "${CMAKE_BINARY_DIR}/zlib-source")
  set(stamp "${unpacked}/unpacked-from")
  set(previous "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" previous)
  endif()
  if(NOT previous STREQUAL "${QUARVEL_ZLIB_SOURCE}")
    file(REMOVE_RECURSE "${unpacked}")
    # With tar: binutils' archive repeats some files as hard links to themselves, which CMake's
    # own extraction refuses.
    find_program(QUARVEL_TAR tar REQUIRED)
    set(patterns ${sources} ${headers})
    list(TRANSFORM patterns PREPEND "*/zlib/")
    file(MAKE_DIRECTORY "${unpacked}")
    execute_process(COMMAND "${QUARVEL_TAR}" -xf "${QUARVEL_ZLIB_SOURCE}" --wildcards ${patterns}
                    WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "taking zlib out of ${QUARVEL_ZLIB_SOURCE} failed: ${errors}")
    endif()
    file(WRITE "${stamp}" "${QUARVEL_ZLIB_SOURCE}")
  endif()
  file(GLOB zlib_dir LIST_DIRECTORIES true "${unpacked}/*/zlib")
endif()
if(NOT EXISTS "${zlib_dir}/inflate.c" OR NOT EXISTS "${zlib_dir}/zlib.h")
  message(FATAL_ERROR "QUARVEL_ZLIB_SOURCE: no zlib sources in ${QUARVEL_ZLIB_SOURCE}")
endif()
list(TRANSFORM sources PREPEND "${zlib_dir}/")
add_library(qv_zlib STATIC ${sources})
# Not our code: its warnings are not ours to fix.
target_compile_options(qv_zlib PRIVATE -w)
# Its two public headers alone, so that no other file of its folder can stand in for one of ours.
set(include_dir "${CMAKE_BINARY_DIR}/zlib-include")
file(COPY "${zlib_dir}/zlib.h" "${zlib_dir}/zconf.h" DESTINATION "${include_dir}")
target_include_directories(qv_zlib SYSTEM PUBLIC "${include_dir}")
add_library(ZLIB::ZLIB ALIAS qv_zlib)
