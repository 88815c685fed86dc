#include "backtrace.hpp"

#include <cstdlib>
#include <cstring>

namespace err {

bool backtrace_enabled() {
  const char* value = std::getenv(BACKTRACE_ENV);
  return value != nullptr && std::strcmp(value, "0") != 0;
}

// Placeholder until a stack-trace backend is wired in: capture is off.
std::shared_ptr<const Backtrace> capture_backtrace() {
  return nullptr;
}

}  // namespace err
