# Read after CMake's platform rules for the cross-compiler: zig's linker takes no -v, so the
# compiler's own verbose output is what CMake reads to learn its implicit search paths.
set(CMAKE_CXX_VERBOSE_FLAG "-v")
