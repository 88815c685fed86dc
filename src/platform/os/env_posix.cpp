#include <cstdlib>

#include "env_index.hpp"
#include "os/env.hpp"

extern "C" char** environ;  // POSIX: declared by the program; <unistd.h> only with _GNU_SOURCE

namespace os {

namespace {

// Made once and never destroyed: lookups may come until the process ends.
const EnvIndex* indexed = nullptr;

}  // namespace

const char* process_env(const char* name) {
  if (indexed != nullptr) return indexed->find(name);
  return std::getenv(name);
}

void index_environment() {
  if (indexed == nullptr) indexed = new EnvIndex(environ);
}

}  // namespace os
