// Bounds on the work of one run, and the one form of message that says a bound was reached.
//
// Whatever outside input can make the program repeat (files read, directories resolved, bytes
// inflated, entries listed, patterns matched) is counted against a Bound. A bound is set far
// above what any real setup needs and stops only input built to make the program work without
// end; docs/ARCHITECTURE.md lists every bound with its value and the reason for it.
//
// A Budget counts the work done against one bound. When the next piece of work would pass the
// limit, nothing more is counted and the caller stops with `exceeded()` (an error) or, where a
// failure is not reported as an error, records `reached()` (a message) at Debug level.
#pragma once

#include <cstdint>

#include "error/error.hpp"
#include "text/message.hpp"

namespace err {

/// One bound: "Refusing to <action> more than <limit> <unit>" once reached.
struct Bound {
  text::Literal action;  // a verb phrase: "read", "resolve", "match includeIf patterns over"
  uint64_t limit;
  text::Literal unit;  // what is counted, plural: "configuration files (includes counted)"
};

/// Work allowed (the bound's limit) and work done.
class Budget {
 public:
  constexpr explicit Budget(const Bound& bound) : bound_(&bound) {}

  /// Counts `amount` more work. False, counting nothing, when the total would pass the limit.
  [[nodiscard]] constexpr bool spend(uint64_t amount = 1) {
    if (amount > bound_->limit - done_) return false;
    done_ += amount;
    return true;
  }
  /// `spend(amount)`, or the error that says the bound is reached.
  [[nodiscard]] Result<void> charge(uint64_t amount = 1) {
    if (spend(amount)) return {};
    return std::unexpected(exceeded());
  }

  constexpr uint64_t done() const { return done_; }
  constexpr uint64_t left() const { return bound_->limit - done_; }
  constexpr const Bound& bound() const { return *bound_; }

  /// "Refusing to <action> more than <limit> <unit>".
  [[nodiscard]] text::Message reached() const { return reached(*bound_); }
  [[nodiscard]] static text::Message reached(const Bound& bound) {
    return text::Message("Refusing to ") + bound.action + " more than " + bound.limit + " " +
           bound.unit;
  }
  /// An error whose message is `reached()`.
  [[nodiscard]] Error exceeded() const { return Error(reached()); }

 private:
  const Bound* bound_;
  uint64_t done_ = 0;
};

}  // namespace err
