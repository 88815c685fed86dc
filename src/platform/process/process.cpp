/*
 * Hands out the argument vector as a span over the original array, copying no strings: from the C
 * runtime on Apple platforms, elsewhere from two variables that record_arguments fills.
 */
#include "process/process.hpp"

#include <cstddef>

#if defined(__APPLE__)
#include <crt_externs.h>
#endif

namespace process {
namespace {

std::span<const char* const> vector_of(int argc, char** argv) {
  // Checked before the cast, which would turn a negative count into a huge size.
  if (argv == nullptr || argc <= 0) return {};
  return {static_cast<const char* const*>(argv), static_cast<std::size_t>(argc)};
}

}  // namespace

#if defined(__APPLE__)

void record_arguments(int /*argc*/, char** /*argv*/) {}

std::span<const char* const> arguments() {
  return vector_of(*_NSGetArgc(), *_NSGetArgv());
}

#else

namespace {
int recorded_argc = 0;
char** recorded_argv = nullptr;
}  // namespace

void record_arguments(int argc, char** argv) {
  recorded_argc = argc;
  recorded_argv = argv;
}

std::span<const char* const> arguments() {
  return vector_of(recorded_argc, recorded_argv);
}

#endif

}  // namespace process
