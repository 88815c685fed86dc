// Git's wildmatch with pathname semantics, used by the conditional includes. The pattern is
// compiled into tokens and run over the text as a set of states, so that no pattern, however
// many stars it holds, costs more than its length times the text's; only the states a run is
// in are visited, and that work is what a budget counts.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/config_parse.hpp"
#include "config/wildmatch.hpp"
#include "text/ascii.hpp"

namespace git::detail {
namespace {

using uchar = unsigned char;

enum Outcome { MATCH, NOMATCH, ABORT_ALL };

using text::ascii::is_alpha;
using text::ascii::is_digit;
using text::ascii::is_lower;
using text::ascii::is_upper;

uchar to_lower(uchar c) {
  return static_cast<uchar>(text::ascii::to_lower(static_cast<char>(c)));
}
uchar to_upper(uchar c) {
  return static_cast<uchar>(text::ascii::to_upper(static_cast<char>(c)));
}

// Whether `t` belongs to the named class; nullopt for an unknown class name.
std::optional<bool> in_class(std::string_view name, uchar t, bool fold) {
  bool punct = t > ' ' && t < 127 && !is_alpha(t) && !is_digit(t);
  if (name == "alnum") return is_alpha(t) || is_digit(t);
  if (name == "alpha") return is_alpha(t);
  if (name == "blank") return t == ' ' || t == '\t';
  if (name == "cntrl") return t < ' ' || t == 127;
  if (name == "digit") return is_digit(t);
  if (name == "graph") return t > ' ' && t < 127;
  if (name == "lower") return is_lower(t) || (fold && is_upper(t));
  if (name == "print") return t >= ' ' && t < 127;
  if (name == "punct") return punct;
  if (name == "space") return text::ascii::is_space(static_cast<char>(t));
  if (name == "upper") return is_upper(t) || (fold && is_lower(t));
  if (name == "xdigit") return text::ascii::is_hex_digit(static_cast<char>(t));
  return std::nullopt;
}

// A bracket expression at p (just after `[`) against t; advances p to its closing `]`.
Outcome bracket(const uchar*& p, uchar t, bool fold) {
  uchar pc = *++p;
  if (pc == '^') pc = '!';
  bool negated = pc == '!';
  if (negated) pc = *++p;
  uchar prev = 0;
  bool matched = false;
  do {
    if (!pc) return ABORT_ALL;
    if (pc == '\\') {
      pc = *++p;
      if (!pc) return ABORT_ALL;
      if (t == pc) matched = true;
    } else if (pc == '-' && prev && p[1] && p[1] != ']') {
      pc = *++p;
      if (pc == '\\') {
        pc = *++p;
        if (!pc) return ABORT_ALL;
      }
      if (t <= pc && t >= prev) {
        matched = true;
      } else if (fold && is_lower(t)) {
        uchar up = to_upper(t);
        if (up <= pc && up >= prev) matched = true;
      }
      pc = 0;
    } else if (pc == '[' && p[1] == ':') {
      const uchar* s = p += 2;
      while ((pc = *p) && pc != ']')
        ++p;
      if (!pc) return ABORT_ALL;
      if (p - s - 1 < 0 || p[-1] != ':') {
        // No ":]": an ordinary `[` in the set.
        p = s - 2;
        pc = '[';
        if (t == pc) matched = true;
        continue;
      }
      auto hit =
          in_class(std::string_view(reinterpret_cast<const char*>(s), size_t(p - s - 1)), t, fold);
      if (!hit) return ABORT_ALL;
      if (*hit) matched = true;
      pc = 0;
    } else if (t == pc) {
      matched = true;
    }
  } while (prev = pc, (pc = *++p) != ']');
  if (matched == negated || t == '/') return NOMATCH;
  return MATCH;
}

// One element of a compiled pattern.
struct Token {
  enum Kind { Literal, Quoted, Any, Class, Star, StarStar, Never } kind;
  uchar c = 0;        // Literal, Quoted: the character
  size_t at = 0;      // Class: where its `[` stands in the pattern
  bool skip = false;  // StarStar followed by '/': the pair may also match nothing at all
};

// Compiles `p` (NUL-terminated) into tokens; nullopt when a bracket expression is malformed,
// which no text can then get past.
std::optional<std::vector<Token>> compile(const uchar* p) {
  std::vector<Token> tokens;
  const uchar* const start = p;
  for (; *p; ++p) {
    switch (*p) {
      case '\\':
        // A backslash at the end quotes nothing and matches nothing.
        if (!p[1]) {
          tokens.push_back({Token::Never});
          return tokens;
        }
        tokens.push_back({Token::Quoted, *++p});
        break;
      case '?':
        tokens.push_back({Token::Any});
        break;
      case '[': {
        const uchar* q = p;
        if (bracket(q, 'a', false) == ABORT_ALL) return std::nullopt;
        tokens.push_back({Token::Class, 0, size_t(p - start)});
        p = q;
        break;
      }
      case '*': {
        const uchar* first = p;
        while (p[1] == '*')
          ++p;
        const uchar* next = p + 1;
        // Two or more stars span directories only as a whole component: at the start or
        // after '/', and at the end or before '/'.
        bool spans = p > first && (first == start || first[-1] == '/') &&
                     (*next == '\0' || *next == '/' || (next[0] == '\\' && next[1] == '/'));
        tokens.push_back({spans ? Token::StarStar : Token::Star, 0, 0, spans && *next == '/'});
        break;
      }
      default:
        tokens.push_back({Token::Literal, *p});
    }
  }
  return tokens;
}

// A run's states are numbered 2i (the first i tokens have matched and token i is next) and
// 2i+1 (token i, a star, has matched at least one character and may take more). Only the
// states a run is in are visited, so that its work is what it actually does: for a pattern of
// literal parts a few states per character of the text, at most the number of tokens.
class Run {
 public:
  Run(const uchar* pattern, const std::vector<Token>& tokens, bool fold)
      : pattern_(pattern), tokens_(tokens), fold_(fold), seen_(2 * tokens.size() + 4, 0) {
    class_cost_.reserve(tokens.size());
    for (const Token& t : tokens) {
      size_t cost = 1;
      if (t.kind == Token::Class) {
        const uchar* q = pattern + t.at;
        (void)bracket(q, 'a', false);
        cost = size_t(q - (pattern + t.at));
      }
      class_cost_.push_back(cost);
    }
  }

  // Whether `text` matches; nullopt once `budget` would be passed.
  std::optional<bool> operator()(const uchar* text, err::Budget* budget) {
    ++stamp_;
    add(current_, 0);
    if (!closure(current_, budget)) return std::nullopt;
    for (; *text; ++text) {
      uchar t = fold_ ? to_lower(*text) : *text;
      ++stamp_;
      next_.clear();
      uint64_t work = 0;
      for (uint32_t state : current_) {
        size_t i = state / 2;
        if (i == tokens_.size()) continue;
        const Token& token = tokens_[i];
        work += class_cost_[i];
        bool advance = false;
        switch (token.kind) {
          case Token::Literal:
            advance = t == (fold_ ? to_lower(token.c) : token.c);
            break;
          case Token::Quoted:  // compared as written, even when folding case
            advance = t == token.c;
            break;
          case Token::Any:
            advance = t != '/';
            break;
          case Token::Class: {
            const uchar* q = pattern_ + token.at;
            advance = bracket(q, t, fold_) == MATCH;
            break;
          }
          case Token::Star:
            if (t != '/') add(next_, 2 * i + 1);
            break;
          case Token::StarStar:
            add(next_, 2 * i + 1);
            break;
          case Token::Never:
            break;
        }
        if (advance) add(next_, 2 * (i + 1));
      }
      if (budget && !budget->spend(work)) return std::nullopt;
      if (next_.empty()) return false;
      if (!closure(next_, budget)) return std::nullopt;
      std::swap(current_, next_);
    }
    return std::ranges::find(current_, uint32_t(2 * tokens_.size())) != current_.end();
  }

 private:
  void add(std::vector<uint32_t>& states, size_t state) {
    if (seen_[state] == stamp_) return;
    seen_[state] = stamp_;
    states.push_back(static_cast<uint32_t>(state));
  }
  // Adds every state reachable without consuming a character: past a star (which may match
  // nothing or stop where it is), and past `**/` as a whole when it is just being entered.
  bool closure(std::vector<uint32_t>& states, err::Budget* budget) {
    size_t from = 0;
    for (; from < states.size(); ++from) {
      uint32_t state = states[from];
      size_t i = state / 2;
      if (i == tokens_.size()) continue;
      const Token& token = tokens_[i];
      if (token.kind == Token::Star || token.kind == Token::StarStar) add(states, 2 * (i + 1));
      if (token.skip && state % 2 == 0) add(states, 2 * (i + 2));
    }
    return !budget || budget->spend(from);
  }

  const uchar* pattern_;
  const std::vector<Token>& tokens_;
  bool fold_;
  std::vector<size_t> class_cost_;  // what comparing one character with token i costs
  std::vector<uint32_t> seen_;      // states added in the current step carry its stamp
  uint32_t stamp_ = 0;
  std::vector<uint32_t> current_, next_;
};

}  // namespace

std::optional<bool> wildmatch(std::string_view pattern, std::string_view text, bool fold_case,
                              err::Budget* budget) {
  // The matcher walks NUL-terminated copies; an embedded NUL ends either text, as in Git.
  std::string p(pattern), t(text);
  if (budget && !budget->spend(p.size() + 1)) return std::nullopt;
  // A pattern's literal start compared directly: most patterns that do not match stop here.
  size_t literal = 0;
  while (literal < p.size() && p[literal] != '\0' && !std::strchr("*?[\\", p[literal]))
    ++literal;
  if (literal == p.size() || p[literal] == '\0') {
    size_t end = std::min(t.find('\0'), t.size());
    std::string_view a(p.data(), literal), b(t.data(), end);
    return fold_case ? ascii_iequals(a, b) : a == b;
  }
  if (literal > 0) {
    std::string_view a(p.data(), literal), b(t.data(), std::min(literal, t.size()));
    if (b.size() < literal || (fold_case ? !ascii_iequals(a, b) : a != b)) return false;
  }
  const auto* pat = reinterpret_cast<const uchar*>(p.c_str());
  auto tokens = compile(pat);
  if (!tokens) return false;
  return Run(pat, *tokens, fold_case)(reinterpret_cast<const uchar*>(t.c_str()), budget);
}

bool wildmatch(std::string_view pattern, std::string_view text, bool fold_case) {
  return *wildmatch(pattern, text, fold_case, nullptr);
}

}  // namespace git::detail
