# Cross-builds quarvel.exe for Windows on Linux.
#
#   cmake --preset windows-x86_64                    (Debian's mingw-w64 g++, tests run under Wine)
#   cmake --preset windows-aarch64 -DZIG=/path/to/zig   (zig's clang and libc++, not run)
#
# x86_64 uses Debian's mingw-w64 GCC (g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev): libstdc++
# has std::expected, the C++ runtime links statically, and the program then imports only
# KERNEL32, the system C runtime (msvcrt.dll) and the few system DLLs it calls. Its "posix"
# thread model is taken: GCC 12's "win32" model has no std::mutex nor std::thread (GoogleTest
# needs them), and winpthread, which the posix model brings, is linked statically like the rest.
# Debian has no mingw-w64 for aarch64; there zig's aarch64-windows-gnu target (clang, libc++
# and mingw-w64's C runtime, built by zig on first use) compiles and links.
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
  find_program(QUARVEL_MINGW_WINDRES NAMES ${triple}-windres)
  set(CMAKE_CXX_COMPILER "${QUARVEL_MINGW_CXX}")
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
  set(CMAKE_CXX_COMPILER "${ZIG}" c++ -target ${QUARVEL_WINDOWS_TARGET})
  set(CMAKE_CXX_ARCHIVE_CREATE "\"${ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_APPEND "\"${ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_CXX_ARCHIVE_FINISH "\"${ZIG}\" ranlib <TARGET>")
  set(CMAKE_CXX_VERBOSE_FLAG "-v")
  # zlib for aarch64 Windows is not packaged: name a static libz.a built for the target and
  # its folder of headers with -DZLIB_LIBRARY= and -DZLIB_INCLUDE_DIR=.
  set(CMAKE_FIND_ROOT_PATH "${CMAKE_BINARY_DIR}/windows-imports")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
