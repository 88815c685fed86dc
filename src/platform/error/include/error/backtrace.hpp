// Stack backtrace capture for error values.
//
// Capture is switched on or off by the environment variable QUARVEL_BACKTRACE, read each time an
// error is created: "0" means off, any other value means on; when it is absent the process's
// own default decides (off unless `capture_by_default` turned it on). Without a stack-trace
// backend at build time capture is always off. Capture records raw return addresses only;
// function names and source locations are looked up when the backtrace is rendered.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace err {

class Backtrace {
 public:
  virtual ~Backtrace() = default;
  /// The frames in the short text form used by error reports (see `render_frames`).
  virtual std::string render() const = 0;
};

/// The name of the environment switch that turns capture on.
inline constexpr const char* BACKTRACE_ENV = "QUARVEL_BACKTRACE";

/// Whether capture is on at this moment (the switch is read anew on every call).
bool backtrace_enabled();

/// Sets what capture does while QUARVEL_BACKTRACE is not set, for this process only: nothing is
/// written to the environment, so programs the process starts do not inherit it.
void capture_by_default(bool on);

/// Whether this build has a stack-trace backend (without one, capture is always off).
bool backtrace_supported();

/// Captures the current stack when capture is on; null otherwise. The frames of the capture
/// machinery (this function, the error constructor and `fail`) are left out of the rendering.
std::shared_ptr<const Backtrace> capture_backtrace();

/// One symbol of a frame. An empty `name` is unknown; the location is known when `file` is not
/// empty and `line` is positive; a `column` of 0 is unknown.
struct Symbol {
  std::string name;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

/// The symbols of one frame: the innermost (inlined) function first, the function that holds
/// the code last. A frame without any symbol is rendered as unknown.
using Frame = std::vector<Symbol>;

/// The short text form of `frames`, one or two lines per symbol, each ending in a line feed:
/// the frame index right-aligned in four, ": " and the name ("<unknown>" when unknown), or six
/// spaces and the name for the further symbols of a frame; then, when the location is known,
/// thirteen spaces, "at ", the path, ":" line and ":" column when known. An absolute path below
/// `cwd` is written as "./" and the path relative to it.
std::string render_frames(const std::vector<Frame>& frames, std::string_view cwd);

}  // namespace err
