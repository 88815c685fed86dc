/*
 * Compiles one glob component into a flat list of tokens and matches names against that list.
 * compile walks the pattern once and leaves bracket expressions to read_set, which turns them into
 * a set of 256 bits; matches then works from the tokens alone and tests single bytes through one.
 * Syntax that is not supported ends compile with nullopt, whereas a trailing backslash still gives
 * a pattern, one that refuses every name.
 */
#include "glob_match.hpp"

#include <cstddef>

namespace ssh::detail {
namespace {

using Bytes = std::bitset<256>;

// Fixed ASCII ranges keep the result independent of the locale; bytes from 0x80 up belong to no
// class.
bool in_class(std::string_view name, unsigned char c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool graph = c > 0x20 && c < 0x7f;
  if (name == "alpha") return upper || lower;
  if (name == "digit") return digit;
  if (name == "alnum") return upper || lower || digit;
  if (name == "upper") return upper;
  if (name == "lower") return lower;
  if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "punct") return graph && !upper && !lower && !digit;
  if (name == "print") return graph || c == ' ';
  if (name == "graph") return graph;
  if (name == "cntrl") return c < 0x20 || c == 0x7f;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return false;
}

// Must list the same names as in_class: a name missing here makes the pattern unsupported, one
// missing there adds no bytes to the set.
bool known_class(std::string_view name) {
  for (std::string_view known : {"alpha", "digit", "alnum", "upper", "lower", "space", "blank",
                                 "punct", "print", "graph", "cntrl", "xdigit"}) {
    if (name == known) return true;
  }
  return false;
}

// The outcome of reading a bracket expression that starts after its '['.
enum class Bracket { Closed, Unterminated, Unsupported };

// Reads the set of a bracket expression from pattern[i] on (i just past the '['): on Closed,
// `set` holds it (negation applied) and `i` is just past the closing ']'.
Bracket read_set(std::string_view pattern, size_t& i, Bytes& set) {
  set.reset();
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool first = true;
  for (;;) {
    if (i >= pattern.size()) return Bracket::Unterminated;
    char c = pattern[i];
    // A ']' in first place, also after the negation sign, is a member: `[]a]` holds ']' and 'a',
    // while `[]` alone is unterminated.
    if (c == ']' && !first) {
      ++i;
      break;
    }
    first = false;
    if (c == '[' && i + 1 < pattern.size() && (pattern[i + 1] == '=' || pattern[i + 1] == '.')) {
      return Bracket::Unsupported;
    }
    if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      size_t end = pattern.find(":]", i + 2);
      if (end == std::string_view::npos) return Bracket::Unsupported;
      std::string_view name = pattern.substr(i + 2, end - (i + 2));
      if (!known_class(name)) return Bracket::Unsupported;
      for (unsigned b = 0; b < 256; ++b) {
        if (in_class(name, static_cast<unsigned char>(b))) set.set(b);
      }
      i = end + 2;
      // A class cannot start a range.
      if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
        return Bracket::Unsupported;
      }
      continue;
    }
    // The quoted byte is past the checks above, so it cannot close the set or open a class: `[\]]`
    // holds just ']'.
    if (c == '\\') {
      if (++i >= pattern.size()) return Bracket::Unterminated;
      c = pattern[i];
    }
    ++i;
    auto low = static_cast<unsigned char>(c);
    // A '-' right before ']' starts no range: `[a-]` holds 'a' and '-'.
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      size_t at = i + 1;
      char end = pattern[at];
      if (end == '[' && at + 1 < pattern.size() &&
          (pattern[at + 1] == ':' || pattern[at + 1] == '=' || pattern[at + 1] == '.')) {
        return Bracket::Unsupported;
      }
      if (end == '\\') {
        if (++at >= pattern.size()) return Bracket::Unterminated;
        end = pattern[at];
      }
      i = at + 1;
      auto high = static_cast<unsigned char>(end);
      // The counter is wider than a byte, so a range that ends at 255 still terminates. For
      // `[z-a]` the loop does not run.
      for (unsigned b = low; b <= high; ++b)
        set.set(b);
      continue;
    }
    set.set(low);
  }
  // Negation has to wait until every member is in the set.
  if (negate) set.flip();
  return Bracket::Closed;
}

}  // namespace

std::optional<ComponentPattern> ComponentPattern::compile(std::string_view pattern) {
  ComponentPattern out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '*') {
      // A run of '*' means the same as one, so `a**b` compiles to three tokens, as `a*b` does.
      if (out.tokens_.empty() || out.tokens_.back().kind != Token::Star) {
        out.tokens_.push_back({Token::Star});
      }
      ++i;
    } else if (c == '?') {
      out.tokens_.push_back({Token::Any});
      ++i;
    } else if (c == '\\') {
      if (i + 1 == pattern.size()) {
        out.never_ = true;
        return out;
      }
      out.tokens_.push_back({Token::Byte, static_cast<unsigned char>(pattern[i + 1])});
      i += 2;
    } else if (c == '[') {
      size_t next = i + 1;
      Token token{Token::Set};
      switch (read_set(pattern, next, token.set)) {
        case Bracket::Closed:
          out.tokens_.push_back(token);
          i = next;
          break;
        case Bracket::Unterminated:
          // Only the '[' becomes literal. The position and set read_set left behind are dropped
          // and scanning resumes right after the bracket, so in `[a*` the '*' keeps its meaning.
          out.tokens_.push_back({Token::Byte, '['});
          ++i;
          break;
        case Bracket::Unsupported:
          return std::nullopt;
      }
    } else {
      out.tokens_.push_back({Token::Byte, static_cast<unsigned char>(c)});
      ++i;
    }
  }
  return out;
}

bool ComponentPattern::one(const Token& token, unsigned char c) {
  switch (token.kind) {
    case Token::Byte:
      return token.byte == c;
    case Token::Any:
      return true;
    case Token::Set:
      return token.set.test(c);
    // matches handles '*' itself and never passes it here.
    case Token::Star:
      break;
  }
  return false;
}

bool ComponentPattern::matches(std::string_view name) const {
  if (never_) return false;
  // A leading dot is matched by a literal dot only: not by '*' (even when it would match
  // nothing before a '.'), '?' or a set.
  if (!name.empty() && name[0] == '.' &&
      (tokens_.empty() || tokens_[0].kind != Token::Byte || tokens_[0].byte != '.')) {
    return false;
  }
  // Every token but '*' takes exactly one byte, so the last '*' seen is the only place to go
  // back to: when the rest fails, that '*' takes one more byte and the rest is tried again.
  size_t t = 0, p = 0, star = tokens_.size(), resume = 0;
  // A star equal to the token count means no '*' was seen yet; resume is where the bytes after
  // that '*' are tried from. With `a*bc` and `abbc`, the first 'b' fits but 'c' fails on the
  // second, so resume goes from 1 to 2 and "bc" matches there.
  while (t < name.size()) {
    const auto c = static_cast<unsigned char>(name[t]);
    if (p < tokens_.size() && tokens_[p].kind != Token::Star && one(tokens_[p], c)) {
      ++t;
      ++p;
    } else if (p < tokens_.size() && tokens_[p].kind == Token::Star) {
      star = p++;
      resume = t;
    } else if (star != tokens_.size()) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The name is used up, and only '*' can match nothing: `a*` accepts "a", `a?` does not.
  while (p < tokens_.size() && tokens_[p].kind == Token::Star)
    ++p;
  return p == tokens_.size();
}

}  // namespace ssh::detail
