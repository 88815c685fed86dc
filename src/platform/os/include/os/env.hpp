// The process environment: reading variables, and a seam through which code that reads them
// can be handed another environment in tests.
#pragma once

#include <optional>
#include <string_view>

namespace os {

/// Reads one environment variable (nullptr when unset). Code that depends on the environment
/// takes such a function, so that tests can hand it their own.
using GetEnv = const char* (*)(const char*);

/// The process environment: getenv, or once index_environment has been called, the index it
/// made then.
[[nodiscard]] const char* process_env(const char* name);

/// Reads the process environment once, into an index that process_env answers from from then
/// on: a lookup compares its name with the few variables that start with the same byte instead
/// of with every one (the C library's getenv). For a program that does not change its
/// environment after the call: setenv, putenv and unsetenv do not reach the index. quarvel
/// calls it at start-up. A second call changes nothing. On Windows it does nothing.
void index_environment();

/// The raw bytes of environment variable `name`, or nullopt when it is not set.
[[nodiscard]] std::optional<std::string_view> env(const char* name);

/// Like `env`, but a value that is not valid UTF-8 counts as absent.
[[nodiscard]] std::optional<std::string_view> env_unicode(const char* name);

}  // namespace os
