#include <cstdlib>

#include "os/env.hpp"

namespace os {

const char* process_env(const char* name) {
  return std::getenv(name);
}

}  // namespace os
