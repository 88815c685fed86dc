// The error value shared by every layer: an outermost message, an ordered chain of causes and,
// when capture is switched on at the moment of creation, a stack backtrace.
//
// Messages are text::Message values (text/message.hpp): literals, numbers and outside text in
// its shown form, never a plain string, so nothing an error says can drive a terminal.
//
// Failing functions return Result<T> (std::expected<T, Error>); nothing throws across module
// boundaries. The display text of an error is its outermost message alone. A layer that adds
// context wraps the lower error with `context`, and the lower message becomes the first cause.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/message.hpp"

namespace err {

class Backtrace;  // a captured stack; see backtrace.hpp

class Error {
 public:
  /// Creates an error with `message` as its outermost message and no causes. Captures a stack
  /// backtrace when capture is switched on right now (see backtrace.hpp).
  explicit Error(text::Message message);

  /// The outermost message, without causes: what the error says, to be reported or quoted in
  /// another message (its text: `message().str()`).
  const text::Message& message() const { return message_; }
  /// The causes, outermost first (the message that `context` displaced comes first).
  std::vector<std::string> causes() const;

  /// Wraps this error in `message`: the old outermost message becomes the first cause, the
  /// old causes follow it, and the backtrace captured at the original creation is kept.
  Error context(text::Message message) &&;

  /// The backtrace captured at creation, or null when capture was off.
  const Backtrace* backtrace() const { return backtrace_.get(); }

  /// The diagnostic rendering: the message, then "Caused by:" with the causes, then
  /// "Stack backtrace:" with the captured backtrace (see render.cpp for the exact layout).
  std::string render() const;

 private:
  text::Message message_;
  std::vector<text::Message> causes_;
  std::shared_ptr<const Backtrace> backtrace_;
};

template <class T>
using Result = std::expected<T, Error>;

/// The system's description of error number `errnum` followed by the number:
/// "<description> (os error <errnum>)".
text::Message os_error_text(int errnum);

/// Shorthand for returning a new error from a function that yields a Result.
inline std::unexpected<Error> fail(text::Message message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace err
