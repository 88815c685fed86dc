// Git's wildmatch with pathname semantics, used by the conditional includes. The pattern is
// compiled into tokens and run over the text as a set of states, so that no pattern, however
// many stars it holds, costs more than its length times the text's.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// The states of a run: `at[i]` when the first i tokens have matched and token i is next;
// `in[i]` when token i, a star, has matched at least one character and may take more.
struct States {
  std::vector<char> at, in;
  explicit States(size_t tokens) : at(tokens + 2, 0), in(tokens + 2, 0) {}
  void clear() {
    std::fill(at.begin(), at.end(), 0);
    std::fill(in.begin(), in.end(), 0);
  }
};

// Adds every state reachable without consuming a character: past a star (which may match
// nothing or stop where it is), and past `**/` as a whole when it is just being entered.
void close(const std::vector<Token>& tokens, States& s) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool star = tokens[i].kind == Token::Star || tokens[i].kind == Token::StarStar;
    if (star && (s.at[i] || s.in[i])) s.at[i + 1] = 1;
    if (tokens[i].skip && s.at[i]) s.at[i + 2] = 1;
  }
}

// Runs the compiled pattern over `text` as a set of states, so that the work is bounded by
// the number of tokens times the length of the text, whatever the stars.
bool run(const uchar* pattern, const std::vector<Token>& tokens, const uchar* text, bool fold) {
  States states(tokens.size()), next(tokens.size());
  states.at[0] = 1;
  close(tokens, states);
  for (; *text; ++text) {
    uchar t = fold ? to_lower(*text) : *text;
    next.clear();
    bool any = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (!states.at[i] && !states.in[i]) continue;
      const Token& token = tokens[i];
      bool advance = false;
      switch (token.kind) {
        case Token::Literal:
          advance = t == (fold ? to_lower(token.c) : token.c);
          break;
        case Token::Quoted:  // compared as written, even when folding case
          advance = t == token.c;
          break;
        case Token::Any:
          advance = t != '/';
          break;
        case Token::Class: {
          const uchar* q = pattern + token.at;
          advance = bracket(q, t, fold) == MATCH;
          break;
        }
        case Token::Star:
          if (t != '/') next.in[i] = any = true;
          break;
        case Token::StarStar:
          next.in[i] = any = true;
          break;
        case Token::Never:
          break;
      }
      if (advance) next.at[i + 1] = any = true;
    }
    if (!any) return false;
    close(tokens, next);
    std::swap(states, next);
  }
  return states.at[tokens.size()];
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text, bool fold_case) {
  // The matcher walks NUL-terminated copies; an embedded NUL ends either text, as in Git.
  std::string p(pattern), t(text);
  const auto* pat = reinterpret_cast<const uchar*>(p.c_str());
  auto tokens = compile(pat);
  return tokens && run(pat, *tokens, reinterpret_cast<const uchar*>(t.c_str()), fold_case);
}

}  // namespace git::detail
