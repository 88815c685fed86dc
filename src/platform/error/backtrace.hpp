// Stack backtrace capture for error values.
//
// Capture is switched on or off by the environment variable QUARVEL_BACKTRACE, read each time an
// error is created: absent or "0" means off, any other value means on. Without a stack-trace
// backend at build time capture is always off.
#pragma once

#include <memory>
#include <string>

namespace err {

class Backtrace {
 public:
  virtual ~Backtrace() = default;
  /// The frames in the short text form used by error reports.
  virtual std::string render() const = 0;
};

/// The name of the environment switch that turns capture on.
inline constexpr const char* BACKTRACE_ENV = "QUARVEL_BACKTRACE";

/// Whether capture is on at this moment (the switch is read anew on every call).
bool backtrace_enabled();

/// Captures the current stack when capture is on; null otherwise.
std::shared_ptr<const Backtrace> capture_backtrace();

}  // namespace err
