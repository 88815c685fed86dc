# Cross-compiles quarvel for macOS on Linux with `zig c++`, which bundles clang, libc++, the
# macOS C library headers and libSystem link stubs. What the bundle lacks, zlib and the
# CoreFoundation and CoreServices frameworks, comes from the link stubs and declarations
# beside this file (stubs/). The result is checked by inspection; it cannot run here.
#
#   cmake --preset macos-aarch64 [-DZIG=/path/to/zig]    (or macos-x86_64; tests.cmake beside
#                                                          this file adds the inspection test)
#
# The presets set QUARVEL_MACOS_TARGET (aarch64-macos.13.0, x86_64-macos.13.0); ./dev test
# runs both on Linux x86_64.

# try_compile projects read this file again; they need the same two settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG QUARVEL_MACOS_TARGET)

if(NOT ZIG OR NOT QUARVEL_MACOS_TARGET MATCHES "^(aarch64|x86_64)-macos")
  message(FATAL_ERROR "set ZIG to the zig executable and QUARVEL_MACOS_TARGET to "
                      "aarch64-macos.<version> or x86_64-macos.<version>")
endif()

set(CMAKE_SYSTEM_NAME Darwin)
string(REGEX MATCH "^[a-z0-9_]+" CMAKE_SYSTEM_PROCESSOR "${QUARVEL_MACOS_TARGET}")

set(CMAKE_CXX_COMPILER "${ZIG}" c++ -target ${QUARVEL_MACOS_TARGET})
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/rules.cmake")
# zig's archiver writes the BSD archive format that Mach-O linkers read.
set(CMAKE_CXX_ARCHIVE_CREATE "\"${ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "\"${ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "\"${ZIG}\" ranlib <TARGET>")
# CMake's checks compile without linking: a link makes zig build its runtimes for the target
# (C++ library, C library, compiler-rt) with a check's flags, a second set besides the one the
# build's own flags ask for, and that takes minutes. With the target named, CMake identifies the
# compiler by compiling with -c first, and the checks build static libraries.
set(CMAKE_CXX_COMPILER_TARGET ${QUARVEL_MACOS_TARGET})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(stubs "${CMAKE_CURRENT_LIST_DIR}/stubs")
set(CMAKE_CXX_FLAGS_INIT "-F${stubs}/Frameworks")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-F${stubs}/Frameworks")

# Nothing of the build machine's own headers and libraries may leak in: packages are looked up
# under the stubs only (libbacktrace is not there, so stack trace capture is off).
set(CMAKE_FIND_ROOT_PATH "${stubs}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib: the header ships with zig's macOS C library headers (which the compiler searches by
# itself), the library is the system's libz, through its link stub.
execute_process(COMMAND "${ZIG}" env OUTPUT_VARIABLE zig_env RESULT_VARIABLE zig_status)
if(NOT zig_status EQUAL 0)
  message(FATAL_ERROR "${ZIG} env failed")
endif()
string(JSON zig_lib_dir GET "${zig_env}" lib_dir)
set(ZLIB_INCLUDE_DIR "${zig_lib_dir}/libc/include/any-macos-any" CACHE PATH "")
set(ZLIB_LIBRARY "${stubs}/lib/libz.tbd" CACHE FILEPATH "")
