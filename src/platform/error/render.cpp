#include "backtrace.hpp"
#include "error.hpp"

namespace err {

// Minimal rendering until the full diagnostic layout lands: the message alone.
std::string Error::render() const {
  return message_;
}

}  // namespace err
