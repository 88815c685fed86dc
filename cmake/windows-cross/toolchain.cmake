# Cross-builds quarvel.exe for Windows on Linux.
#
#   cmake --preset windows-x86_64                    (Debian's mingw-w64 g++, tests run under Wine)
#   cmake --preset windows-aarch64 -DZIG=/path/to/zig   (zig's clang and libc++, not run)
#
# x86_64 uses Debian's mingw-w64 GCC (g++-mingw-w64-x86-64-win32, libz-mingw-w64-dev): libstdc++
# has std::expected, the C++ runtime links statically, and the program then imports only
# KERNEL32, the system C runtime (msvcrt.dll) and the few system DLLs it calls. The "win32"
# thread model is taken: the program runs one thread, and the "posix" model would bring
# winpthread. Debian has no mingw-w64 for aarch64; there zig's aarch64-windows-gnu target
# (clang, libc++ and mingw-w64's C runtime, built by zig on first use) compiles and links.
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
  find_program(QUARVEL_MINGW_CXX NAMES ${triple}-g++-win32 REQUIRED)
  find_program(QUARVEL_MINGW_WINDRES NAMES ${triple}-windres)
  set(CMAKE_CXX_COMPILER "${QUARVEL_MINGW_CXX}")
  set(CMAKE_RC_COMPILER "${QUARVEL_MINGW_WINDRES}")
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  # Read by the tests: how to read the import table of what was built.
  find_program(QUARVEL_OBJDUMP NAMES ${triple}-objdump llvm-objdump)
  # The tests run under Wine (wine64: Debian installs it outside PATH).
  find_program(QUARVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(QUARVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QUARVEL_WINE}")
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
