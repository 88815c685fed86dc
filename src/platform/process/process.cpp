#include "process.hpp"

#include <cstdlib>

#if !defined(__APPLE__) && !defined(__GLIBC__)
#error "the argument vector is only known how to obtain on macOS and with glibc"
#endif

#if !defined(__APPLE__)

namespace {

int saved_argc = 0;
char** saved_argv = nullptr;

// glibc calls the functions of .init_array with (argc, argv, envp), in the main program as in
// shared objects and static executables alike.
void record_arguments(int argc, char** argv, char** /*envp*/) {
  saved_argc = argc;
  saved_argv = argv;
}

[[gnu::section(".init_array"),
  gnu::used]] void (*const record_arguments_entry)(int, char**, char**) = &record_arguments;

}  // namespace

extern "C" int* _NSGetArgc() {
  return &saved_argc;
}

extern "C" char*** _NSGetArgv() {
  return &saved_argv;
}

#endif

namespace process {

std::span<const char* const> arguments() {
  int argc = *_NSGetArgc();
  char** argv = *_NSGetArgv();
  if (argv == nullptr || argc <= 0) return {};
  return {static_cast<const char* const*>(argv), static_cast<size_t>(argc)};
}

}  // namespace process
