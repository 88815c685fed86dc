/*
 * Builds and wraps error values: only the constructor asks for a backtrace, and wrapping reuses
 * the same object, so the original stack stays with it.
 */
#include "error/error.hpp"

#include <cstring>

#include "error/backtrace.hpp"

namespace err {

Error::Error(text::Message message)
    : message_(std::move(message)), backtrace_(capture_backtrace()) {}

std::vector<std::string> Error::causes() const {
  std::vector<std::string> out;
  out.reserve(causes_.size());
  for (const text::Message& cause : causes_)
    out.push_back(cause.str());
  return out;
}

Error Error::context(text::Message message) && {
  // Must precede the assignment below, which would otherwise overwrite the old message before it
  // is kept.
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(message);
  return std::move(*this);
}

text::Message os_error_text(int errnum) {
  return text::shown(std::strerror(errnum)) + " (os error " + errnum + ")";
}

}  // namespace err
