// The process's argument vector, available anywhere after start-up.
//
// macOS keeps the vector for the whole life of the process and hands it out through
// _NSGetArgc and _NSGetArgv (<crt_externs.h>). Elsewhere this library provides the same two
// functions itself: on glibc the C runtime passes argc and argv to every function in
// .init_array before main runs, and one of ours records them.
#pragma once

#include <span>

#if defined(__APPLE__)
#include <crt_externs.h>
#else
extern "C" {
/// Address of the process's argument count (0 when nothing was recorded).
int* _NSGetArgc();
/// Address of the process's argument vector (null when nothing was recorded).
char*** _NSGetArgv();
}
#endif

namespace process {

/// The process's arguments, the invocation first, each a NUL-terminated byte string that
/// need not be valid UTF-8. Valid for the life of the process.
std::span<const char* const> arguments();

}  // namespace process
