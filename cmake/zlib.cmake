# zlib compiled from its sources as part of this build, for a target that no package has it for
# (Windows on aarch64): QUARVEL_ZLIB_SOURCE names a source tree that holds it in zlib/ (binutils'
# carries a copy), a folder or an archive (take_sources.cmake). Only the inflating side, all the
# Git reader uses, as ZLIB::ZLIB, the name find_package(ZLIB) gives.
enable_language(C)
include(${CMAKE_CURRENT_LIST_DIR}/take_sources.cmake)
set(sources adler32.c crc32.c inffast.c inflate.c inftrees.c zutil.c)
set(files ${sources} zlib.h zconf.h zutil.h gzguts.h crc32.h inffast.h inffixed.h inflate.h
          inftrees.h)
list(TRANSFORM files PREPEND zlib/)
quarvel_take_sources(tree "${QUARVEL_ZLIB_SOURCE}" ${files})
set(zlib_dir "${tree}/zlib")
if(NOT EXISTS "${zlib_dir}/inflate.c" OR NOT EXISTS "${zlib_dir}/zlib.h")
  message(FATAL_ERROR "QUARVEL_ZLIB_SOURCE: no zlib sources in ${QUARVEL_ZLIB_SOURCE}")
endif()
list(TRANSFORM sources PREPEND "${zlib_dir}/")
add_library(qv_zlib STATIC ${sources})
# Its files are written to be compiled one by one (each includes its private headers).
set_target_properties(qv_zlib PROPERTIES UNITY_BUILD OFF)
# Not our code: its warnings are not ours to fix.
target_compile_options(qv_zlib PRIVATE -w)
# Its two public headers alone, so that no other file of its folder can stand in for one of ours.
set(include_dir "${CMAKE_BINARY_DIR}/zlib-include")
file(COPY "${zlib_dir}/zlib.h" "${zlib_dir}/zconf.h" DESTINATION "${include_dir}")
target_include_directories(qv_zlib SYSTEM PUBLIC "${include_dir}")
add_library(ZLIB::ZLIB ALIAS qv_zlib)
