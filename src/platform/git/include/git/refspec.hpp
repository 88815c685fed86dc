// Git's refspec grammar for fetch and push: `[+|^]<src>[:<dst>]`.
//
// Accepts exactly what Git accepts: a '*' on both sides or neither (at most one per side), a
// fetch glob needs a destination, a negative refspec ('^') has a source only that is a valid
// ref name or pattern (not an object id), and ref names follow Git's check-ref-format rules
// with one-level names allowed. In a fetch refspec the source may be empty (HEAD), a full
// 40-digit object id or a ref name; in a push refspec ":" alone means "matching", an empty
// source means delete and a non-glob source with a destination may be any revision text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace git {

enum class RefspecKind { Fetch, Push };

struct Refspec {
  bool force = false;              // leading '+'
  bool negative = false;           // leading '^'
  bool matching = false;           // push ":" (or "+:"): push matching branches
  bool pattern = false;            // both sides (or the only side) hold one '*'
  bool exact_id = false;           // fetch source is a full object id
  std::string src;                 // "@" is stored as "HEAD"
  std::optional<std::string> dst;  // absent without ':'; may be empty
};

/// Parses one refspec as Git does for `kind`.
[[nodiscard]] err::Result<Refspec> parse_refspec(std::string_view text, RefspecKind kind);

}  // namespace git
