# Builds quarvel for Linux x86_64 with `zig c++`, which bundles clang, musl and libc++ for the
# target: the release binary is then a static PIE whose C library starts without glibc's
# start-up work (CPU feature probing, tunables, loader set-up), most of a short run's cost.
#
#   cmake --preset release-musl -DZIG=/path/to/zig \
#         [-DGTest_DIR=<GoogleTest built with the same zig>/lib/cmake/GTest]
#   cmake --preset release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-musl/toolchain.cmake -DZIG=...
#
# ./dev test and ./dev package do the first on Linux x86_64 (they install zig from npm).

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

# The build machine's headers are glibc's and must not leak in. zlib is the one library taken
# from it: its two headers are copied aside, and the inflate objects of Debian's libz.a need
# nothing from the C library but memcpy, malloc, free and the stack protector's
# __stack_chk_fail, which musl provides with the same meaning and ABI.
set(zlib_root "${CMAKE_BINARY_DIR}/linux-musl-zlib")
file(COPY /usr/include/zlib.h /usr/include/zconf.h DESTINATION "${zlib_root}/include")
set(ZLIB_INCLUDE_DIR "${zlib_root}/include" CACHE PATH "")
find_file(QUARVEL_SYSTEM_LIBZ libz.a PATHS /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib
          NO_DEFAULT_PATH REQUIRED)
set(ZLIB_LIBRARY "${QUARVEL_SYSTEM_LIBZ}" CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH "${zlib_root}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Read by src/quarvel/CMakeLists.txt: the C library is musl.
set(QUARVEL_MUSL ON)
