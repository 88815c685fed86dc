# libbacktrace compiled from its sources as part of this build, for a toolchain that does not
# ship it (Debian's mingw-w64 g++): QUARVEL_LIBBACKTRACE_SOURCE names GCC's source tree, which
# holds it in libbacktrace/ and the headers it shares with GCC in include/ (a folder or an
# archive: take_sources.cmake). Only the lookup side the program calls (a state, the PE/COFF
# reader, DWARF, plain file reads and malloc): capture is the unwinder's. config.h and
# backtrace-supported.h say what libbacktrace's configure script finds for mingw-w64.
# Sets QUARVEL_LIBBACKTRACE to the library's target and QUARVEL_BACKTRACE_INCLUDE_DIR to the
# folder of its header.
enable_language(C)
include(${CMAKE_CURRENT_LIST_DIR}/take_sources.cmake)
set(sources atomic.c dwarf.c fileline.c posix.c sort.c state.c pecoff.c read.c alloc.c)
set(files ${sources} backtrace.h internal.h)
list(TRANSFORM files PREPEND libbacktrace/)
list(APPEND files include/filenames.h include/hashtab.h include/ansidecl.h include/dwarf2.h
     include/dwarf2.def)
quarvel_take_sources(tree "${QUARVEL_LIBBACKTRACE_SOURCE}" ${files})
if(NOT EXISTS "${tree}/libbacktrace/pecoff.c")
  message(FATAL_ERROR "QUARVEL_LIBBACKTRACE_SOURCE: no libbacktrace in "
                      "${QUARVEL_LIBBACKTRACE_SOURCE}")
endif()
set(generated "${CMAKE_BINARY_DIR}/libbacktrace")
file(CONFIGURE OUTPUT "${generated}/config.h" CONTENT [[
#define HAVE_ATOMIC_FUNCTIONS 1
#define HAVE_SYNC_FUNCTIONS 1
#define HAVE_DECL_STRNLEN 1
#define HAVE_GETIPINFO 1
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
]])
file(CONFIGURE OUTPUT "${generated}/backtrace-supported.h" CONTENT [[
#define BACKTRACE_SUPPORTED 1
#define BACKTRACE_USES_MALLOC 1
#define BACKTRACE_SUPPORTS_THREADS 1
#define BACKTRACE_SUPPORTS_DATA 0
]])
file(COPY "${tree}/libbacktrace/backtrace.h" DESTINATION "${generated}/include")
list(TRANSFORM sources PREPEND "${tree}/libbacktrace/")
add_library(qv_libbacktrace STATIC ${sources})
# Its files are written to be compiled one by one (each has its own statics and macros).
set_target_properties(qv_libbacktrace PROPERTIES UNITY_BUILD OFF)
target_include_directories(qv_libbacktrace PRIVATE "${generated}" "${tree}/include")
# Not our code: its warnings are not ours to fix.
target_compile_options(qv_libbacktrace PRIVATE -w)
set(QUARVEL_LIBBACKTRACE qv_libbacktrace)
set(QUARVEL_BACKTRACE_INCLUDE_DIR "${generated}/include")
