#include "error.hpp"

#include "backtrace.hpp"

namespace err {

Error::Error(std::string message) : message_(std::move(message)), backtrace_(capture_backtrace()) {}

Error Error::context(std::string message) && {
  causes_.insert(causes_.begin(), std::move(message_));
  message_ = std::move(message);
  return std::move(*this);
}

}  // namespace err
