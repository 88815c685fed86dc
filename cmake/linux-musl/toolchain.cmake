# Builds quarvel for Linux x86_64 with `zig c++`, which bundles clang, musl and libc++ for the
# target: the release binary is then a static PIE whose C library starts without glibc's
# start-up work (CPU feature probing, tunables, loader set-up), most of a short run's cost.
#
#   cmake --preset release-musl [-DZIG=/path/to/zig]  (default: tools/install-zig's, build/tools/zig)
#   cmake --preset release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-musl/toolchain.cmake -DZIG=...
#
# ./dev test and ./dev package do the first on Linux x86_64 (they install zig from npm); the
# preset compiles GoogleTest's sources with the same zig (QUARVEL_GTEST_SOURCE_DIR).

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG)
if(NOT ZIG)
  message(FATAL_ERROR "set ZIG to the zig executable")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER "${ZIG}" c++ -target x86_64-linux-musl)
set(CMAKE_CXX_ARCHIVE_CREATE "\"${ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "\"${ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "\"${ZIG}\" ranlib <TARGET>")
# zig's linker takes no -v; the compiler's verbose output tells CMake its search paths.
set(CMAKE_CXX_VERBOSE_FLAG "-v")
# CMake's checks compile without linking: a link makes zig build its runtimes for the target
# (C++ library, C library, compiler-rt) with a check's flags, a second set besides the one the
# build's own flags ask for, and that takes minutes. With the target named, CMake identifies the
# compiler by compiling with -c first, and the checks build static libraries.
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-musl)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Every program links as the release does, a static PIE: zig builds its runtimes once for each
# set of link flags that changes them, and the tests' programs then take the release's set (a
# second set would cost minutes of every fresh build).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie -fPIE")
# zig c++ takes no `-x c++-header`, which CMake's precompiled headers need: they are off, and
# the tests precompile theirs through this launcher (tests/CMakeLists.txt).
set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
set(QUARVEL_ZIG_PCH_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/../zig/emit-pch")

# The build machine's headers are glibc's and must not leak in. Two libraries are taken from
# it, their headers copied aside: zlib, whose inflate objects in Debian's libz.a need nothing
# from the C library but memcpy, malloc, free and the stack protector's __stack_chk_fail; and
# GCC's libbacktrace (libgcc-N-dev), the stack symboliser of src/platform/error/, plain C whose
# undefined symbols are POSIX calls (open, fstat, mmap, dl_iterate_phdr, ...) and the unwinder's
# _Unwind_Backtrace. musl provides those calls with the same meaning and, on x86_64 Linux, the
# same ABI (struct stat and the flag values are the kernel's); zig links LLVM's unwinder.
set(imports_root "${CMAKE_BINARY_DIR}/linux-musl-imports")
file(COPY /usr/include/zlib.h /usr/include/zconf.h DESTINATION "${imports_root}/include")
set(ZLIB_INCLUDE_DIR "${imports_root}/include" CACHE PATH "")
find_file(QUARVEL_SYSTEM_LIBZ libz.a PATHS /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib
          NO_DEFAULT_PATH REQUIRED)
set(ZLIB_LIBRARY "${QUARVEL_SYSTEM_LIBZ}" CACHE FILEPATH "")
# libbacktrace: the newest GCC's unless QUARVEL_SYSTEM_LIBBACKTRACE names an archive (its
# header is taken from include/ beside it or one level up); without one the release does not
# configure (src/platform/error/CMakeLists.txt).
# It is linked without its unwind tables: nothing unwinds through it (exceptions do not cross
# its callbacks, and capture starts from our own code), and in .eh_frame, which precedes the
# code in the binary, they would push the code start-up runs onto other pages.
if(NOT QUARVEL_SYSTEM_LIBBACKTRACE)
  file(GLOB gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/x86_64-linux-gnu/*)
  list(SORT gcc_dirs COMPARE NATURAL ORDER DESCENDING)
  set(libbacktrace QUARVEL_SYSTEM_LIBBACKTRACE-NOTFOUND)
  foreach(dir ${gcc_dirs})
    if(EXISTS "${dir}/libbacktrace.a" AND EXISTS "${dir}/include/backtrace.h")
      set(libbacktrace "${dir}/libbacktrace.a")
      break()
    endif()
  endforeach()
  set(QUARVEL_SYSTEM_LIBBACKTRACE "${libbacktrace}" CACHE FILEPATH "libbacktrace's static archive")
endif()
if(QUARVEL_SYSTEM_LIBBACKTRACE)
  get_filename_component(libbacktrace_dir "${QUARVEL_SYSTEM_LIBBACKTRACE}" DIRECTORY)
  foreach(header "${libbacktrace_dir}/include/backtrace.h"
                 "${libbacktrace_dir}/../include/backtrace.h")
    if(EXISTS "${header}")
      file(COPY "${header}" DESTINATION "${imports_root}/include")
      # Read by src/platform/error/CMakeLists.txt, as are the two below.
      set(QUARVEL_BACKTRACE_INCLUDE_DIR "${imports_root}/include")
      break()
    endif()
  endforeach()
  set(QUARVEL_LIBBACKTRACE "${QUARVEL_SYSTEM_LIBBACKTRACE}")
  find_program(QUARVEL_OBJCOPY NAMES objcopy llvm-objcopy)
  if(QUARVEL_OBJCOPY)
    set(libbacktrace "${imports_root}/lib/libbacktrace.a")
    if("${QUARVEL_SYSTEM_LIBBACKTRACE}" IS_NEWER_THAN "${libbacktrace}")
      file(MAKE_DIRECTORY "${imports_root}/lib")
      execute_process(COMMAND "${QUARVEL_OBJCOPY}" --remove-section=.eh_frame
                              --remove-section=.rela.eh_frame "${QUARVEL_SYSTEM_LIBBACKTRACE}"
                              "${libbacktrace}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        file(REMOVE "${libbacktrace}")
      endif()
    endif()
    if(EXISTS "${libbacktrace}")
      set(QUARVEL_LIBBACKTRACE "${libbacktrace}")
    endif()
  endif()
  set(QUARVEL_BACKTRACE_LINK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/backtrace.ld")
endif()
# The layout of the code: the functions real runs execute first (written by bench/hot_text.sh;
# zig's linker takes no symbol ordering file). src/platform/error/CMakeLists.txt links it, with
# the script above when there is one: zig hands its linker one script, the last one given.
set(QUARVEL_HOT_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/hot-text.ld")
set(CMAKE_FIND_ROOT_PATH "${imports_root}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Read by src/quarvel/CMakeLists.txt: the C library is musl.
set(QUARVEL_MUSL ON)
