#include "error/error.hpp"

#include <cstring>

#include "error/backtrace.hpp"

namespace err {

Error::Error(std::string message) : message_(std::move(message)), backtrace_(capture_backtrace()) {}

Error Error::context(std::string message) && {
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(message);
  return std::move(*this);
}

std::string os_error_text(int errnum) {
  return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace err
