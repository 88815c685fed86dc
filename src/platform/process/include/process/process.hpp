// The process's argument vector, available anywhere after start-up.
//
// macOS keeps the vector for the whole life of the process and hands it out through
// _NSGetArgc and _NSGetArgv (<crt_externs.h>). Windows keeps the command line, in UTF-16, and
// the vector is made from it, in UTF-8 (process_windows.cpp). Other systems give it only to
// `main`, which hands it to record_arguments before anything else runs.
#pragma once

#include <span>

namespace process {

/// Records the vector that `main` received; call it first in `main`. On Apple platforms the
/// vector comes from the C runtime and this does nothing; on Windows from the command line.
void record_arguments(int argc, char** argv);

/// The process's arguments, the invocation first, each a NUL-terminated byte string that
/// need not be valid UTF-8 (on Windows it is UTF-8, an unpaired surrogate of the command line
/// becoming U+FFFD). Valid for the life of the process; empty when the process was started
/// without arguments or, outside Apple platforms and Windows, before record_arguments.
[[nodiscard]] std::span<const char* const> arguments();

}  // namespace process
