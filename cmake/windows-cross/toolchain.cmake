# Cross-builds quarvel.exe for Windows on Linux.
#
#   cmake --preset windows-x86_64                    (Debian's mingw-w64 g++, tests run under Wine)
#   cmake --preset windows-aarch64                   (zig's clang and libc++, checked by inspection)
#
# x86_64 uses Debian's mingw-w64 GCC (g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev): libstdc++
# has std::expected, the C++ runtime links statically, and the program then imports only
# KERNEL32, the system C runtime (msvcrt.dll) and the few system DLLs it calls. Its "posix"
# thread model is taken: GCC 12's "win32" model has no std::mutex nor std::thread (GoogleTest
# needs them), and winpthread, which the posix model brings, is linked statically like the rest.
# Debian has no mingw-w64 for aarch64; there zig's aarch64-windows-gnu target (clang, libc++
# and mingw-w64's C runtime, built by zig on first use) compiles and links, zlib included, and
# the program is checked by inspection (tests.cmake beside this file): it cannot run here.
#
# The presets set QUARVEL_WINDOWS_TARGET to x86_64-windows-gnu or aarch64-windows-gnu.

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG QUARVEL_WINDOWS_TARGET)

if(NOT QUARVEL_WINDOWS_TARGET MATCHES "^(x86_64|aarch64)-windows-gnu$")
  message(FATAL_ERROR "set QUARVEL_WINDOWS_TARGET to x86_64-windows-gnu or aarch64-windows-gnu")
endif()

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[a-z0-9_]+" CMAKE_SYSTEM_PROCESSOR "${QUARVEL_WINDOWS_TARGET}")

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(triple x86_64-w64-mingw32)
  find_program(QUARVEL_MINGW_CXX NAMES ${triple}-g++-posix REQUIRED)
  find_program(QUARVEL_MINGW_CC NAMES ${triple}-gcc-posix REQUIRED)
  find_program(QUARVEL_MINGW_WINDRES NAMES ${triple}-windres)
  set(CMAKE_CXX_COMPILER "${QUARVEL_MINGW_CXX}")
  set(CMAKE_C_COMPILER "${QUARVEL_MINGW_CC}")
  # libbacktrace is not part of Debian's mingw-w64 g++: the build compiles it
  # (cmake/libbacktrace.cmake) from GCC's sources when gcc-N-source installed them, for the
  # backtraces of Debug reports.
  if(NOT QUARVEL_LIBBACKTRACE_SOURCE)
    execute_process(COMMAND "${QUARVEL_MINGW_CXX}" -dumpversion OUTPUT_VARIABLE gcc_version
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[0-9]+" gcc_major "${gcc_version}")
    file(GLOB gcc_sources /usr/src/gcc-${gcc_major}/gcc-*.tar.xz)
    if(gcc_sources)
      list(GET gcc_sources 0 gcc_source)
      set(QUARVEL_LIBBACKTRACE_SOURCE "${gcc_source}" CACHE FILEPATH
          "a source tree holding libbacktrace/ and include/ (GCC's: a folder, or an archive of it)")
    endif()
  endif()
  set(CMAKE_RC_COMPILER "${QUARVEL_MINGW_WINDRES}")
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  # Every program, the tests too, carries its C++ and GCC runtimes (and zlib) inside: the DLLs
  # that Debian's cross toolchain builds them as are on no Windows machine, nor on Wine's path.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  # Read by the tests: how to read the import table of what was built.
  find_program(QUARVEL_OBJDUMP NAMES ${triple}-objdump llvm-objdump)
  # The tests run under Wine (wine64: Debian installs it outside PATH).
  find_program(QUARVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(QUARVEL_WINE)
    # A Wine prefix of the build's own (made on first use, in about a minute), quiet: the test
    # discovery at build time and ctest run the programs through the same command.
    set(QUARVEL_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix of the tests")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;WINEPREFIX=${QUARVEL_WINEPREFIX}"
                                      "WINEDEBUG=-all;${QUARVEL_WINE}")
  endif()
else()
  if(NOT ZIG)
    message(FATAL_ERROR "set ZIG to the zig executable (Debian has no mingw-w64 for aarch64)")
  endif()
  # C for zlib (below), C++ for the rest, both through zig with zig's archiver.
  set(CMAKE_C_COMPILER "${ZIG}" cc -target ${QUARVEL_WINDOWS_TARGET})
  set(CMAKE_CXX_COMPILER "${ZIG}" c++ -target ${QUARVEL_WINDOWS_TARGET})
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "\"${ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "\"${ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "\"${ZIG}\" ranlib <TARGET>")
    set(CMAKE_${lang}_VERBOSE_FLAG "-v")
    # As for the macOS cross-builds: CMake's checks compile without linking, so that zig does
    # not build its runtimes for the target a second time with a check's flags.
    set(CMAKE_${lang}_COMPILER_TARGET ${QUARVEL_WINDOWS_TARGET})
  endforeach()
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  # No package has zlib for aarch64 Windows: the build compiles it (cmake/zlib.cmake) from the
  # copy in binutils' sources, which Debian's binutils-source installs as a tarball.
  if(NOT QUARVEL_ZLIB_SOURCE)
    file(GLOB binutils_sources /usr/src/binutils/binutils-*.tar.xz)
    list(SORT binutils_sources COMPARE NATURAL ORDER DESCENDING)
    list(POP_FRONT binutils_sources binutils_source)
    if(NOT binutils_source)
      message(FATAL_ERROR "no zlib for ${QUARVEL_WINDOWS_TARGET}: install binutils-source (its "
                          "copy of zlib is compiled here), or name zlib's sources with "
                          "-DQUARVEL_ZLIB_SOURCE=")
    endif()
    set(QUARVEL_ZLIB_SOURCE "${binutils_source}" CACHE FILEPATH
        "a source tree holding zlib/ (a folder, or an archive of it) to build zlib from")
  endif()
  set(CMAKE_FIND_ROOT_PATH "${CMAKE_BINARY_DIR}/windows-imports")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
