// One component of an Include glob, matched against a directory entry as glob(3) does it:
// fnmatch with FNM_PERIOD and backslash escapes, byte by byte as in the C locale. Our own, so
// that the reader does not depend on a C library that has fnmatch (the Windows one has not).
//
// What a component means:
//   *        any run of bytes, the empty one included
//   ?        any one byte
//   [...]    one byte of the set: bytes, ranges `a-z` (by byte value; a reversed range is
//            empty), the classes [:alpha:] [:digit:] [:alnum:] [:upper:] [:lower:] [:space:]
//            [:blank:] [:punct:] [:print:] [:graph:] [:cntrl:] [:xdigit:] (ASCII); `!` or `^`
//            first negates; `]` first, or `-` first or last, stands for itself; `\` quotes
//   \c       the byte c itself; a `\` that ends the pattern matches nothing
//   [        without its closing `]`, a plain `[`
// A name that begins with `.` is matched only by a pattern that begins with a literal `.`.
#pragma once

#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

namespace ssh::detail {

class ComponentPattern {
 public:
  /// The pattern compiled; nullopt for one this matcher does not take, which glob then matches
  /// against nothing: an equivalence class `[=` or collating symbol `[.` in a set, a `[:` that
  /// is not a class above, a class as the end of a range.
  [[nodiscard]] static std::optional<ComponentPattern> compile(std::string_view pattern);

  /// Whether `name` matches. Time: at most the length of `name` times the pattern's.
  [[nodiscard]] bool matches(std::string_view name) const;

 private:
  struct Token {
    enum Kind { Byte, Any, Star, Set };
    Token(Kind k, unsigned char b = 0) : kind(k), byte(b) {}
    Kind kind;
    unsigned char byte;
    std::bitset<256> set;
  };
  static bool one(const Token& token, unsigned char c);

  std::vector<Token> tokens_;
  bool never_ = false;  // a trailing backslash: no name matches
};

}  // namespace ssh::detail
