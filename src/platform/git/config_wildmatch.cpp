// Git's wildmatch with pathname semantics, used by the conditional includes.
#include <cstring>
#include <string>

#include "ascii.hpp"
#include "config_parse.hpp"

namespace git::detail {
namespace {

using uchar = unsigned char;

// Matches a glob by walking pattern and text together and recursing at each star. dowild handles
// the characters, hands bracket expressions to bracket, and tries the rest of the pattern at
// successive text positions after a star. The outcomes steer that search: NOMATCH lets the star
// take one more character, ABORT_ALL ends every level, and ABORT_TO_STARSTAR ends the levels up to
// the nearest star pair that may cross a slash.
enum Outcome { MATCH, NOMATCH, ABORT_ALL, ABORT_TO_STARSTAR };

using ascii::is_alpha;
using ascii::is_digit;
using ascii::is_lower;
using ascii::is_upper;

// Returns an unsigned byte, so that range comparisons see values from 0 to 255.
uchar to_lower(uchar c) {
  return static_cast<uchar>(ascii::to_lower(static_cast<char>(c)));
}
uchar to_upper(uchar c) {
  return static_cast<uchar>(ascii::to_upper(static_cast<char>(c)));
}
// Any other character after a star stands for itself, which lets dowild skip ahead to its next
// occurrence.
bool is_glob_special(uchar c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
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
  if (name == "space") return ascii::is_space(static_cast<char>(t));
  // When folding, dowild has already lowered the text, so `[:upper:]` has to accept lower-case
  // letters.
  if (name == "upper") return is_upper(t) || (fold && is_lower(t));
  if (name == "xdigit") return ascii::is_hex_digit(static_cast<char>(t));
  return std::nullopt;
}

// A bracket expression at p (just after `[`) against t; advances p to its closing `]`.
Outcome bracket(const uchar*& p, uchar t, bool fold) {
  // `p` comes in on the `[` itself and is moved forward before the first read.
  uchar pc = *++p;
  if (pc == '^') pc = '!';
  bool negated = pc == '!';
  if (negated) pc = *++p;
  // The possible lower end of a range; 0 means there is none, so a `-` then stands for itself.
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
        // The folded text is lower case, so a range like `[A-Z]` is tried with the upper-case
        // letter as well: `q` is tested as `Q`.
        uchar up = to_upper(t);
        if (up <= pc && up >= prev) matched = true;
      }
      // A finished range cannot begin another one: in `[a-c-e]` the second `-` is an ordinary
      // member.
      pc = 0;
    } else if (pc == '[' && p[1] == ':') {
      const uchar* s = p += 2;
      while ((pc = *p) && pc != ']')
        ++p;
      if (!pc) return ABORT_ALL;
      // The length check keeps the colon of `[:` from also serving as the closing one, as in
      // `[[:]`.
      if (p - s - 1 < 0 || p[-1] != ':') {
        // No ":]": an ordinary `[` in the set.
        p = s - 2;
        pc = '[';
        if (t == pc) matched = true;
        // Jumps to the loop condition, which records `[` as `prev` and goes on with the colon.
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
  // A slash is refused even by a negated set, so `[!a]` stays within one component. As the end is
  // tested after the first member, `[]a]` contains `]` and `a`.
  if (matched == negated || t == '/') return NOMATCH;
  return MATCH;
}

Outcome dowild(const uchar* p, const uchar* text, bool fold) {
  const uchar* pattern = p;
  for (uchar pc; (pc = *p) != '\0'; ++text, ++p) {
    uchar t = *text;
    // Text has run out while the pattern still needs a character; a longer star would leave even
    // less, so the whole search ends.
    if (t == '\0' && pc != '*') return ABORT_ALL;
    if (fold) {
      t = to_lower(t);
      pc = to_lower(pc);
    }
    switch (pc) {
      case '\\':
        pc = *++p;  // quoted: compared as written, even when folding case
        // A backslash at the end of the pattern yields NUL, which differs from `t` here, so the
        // walk returns before passing the terminator.
        if (t != pc) return NOMATCH;
        continue;
      default:
        if (t != pc) return NOMATCH;
        continue;
      case '?':
        if (t == '/') return NOMATCH;
        continue;
      case '[': {
        Outcome o = bracket(p, t, fold);
        if (o != MATCH) return o;
        continue;
      }
      case '*':
        break;
    }
    bool match_slash;
    if (*++p == '*') {
      // `p` is on the second star, so this is the character before the first one.
      const uchar* prev_p = p - 2;
      while (*++p == '*') {
      }
      if ((prev_p < pattern || *prev_p == '/') &&
          (*p == '\0' || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
        if (p[0] == '/' && dowild(p + 1, text, fold) == MATCH) return MATCH;
        match_slash = true;
      } else {
        match_slash = false;
      }
    } else {
      match_slash = false;
    }
    if (*p == '\0') {
      if (!match_slash && std::strchr(reinterpret_cast<const char*>(text), '/')) return NOMATCH;
      return MATCH;
    }
    if (!match_slash && *p == '/') {
      const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
      if (!slash) return NOMATCH;
      text = reinterpret_cast<const uchar*>(slash);
      continue;  // the loop consumes the slash on both sides
    }
    for (;;) {
      if (t == '\0') break;
      if (!is_glob_special(*p)) {
        uchar want = fold ? to_lower(*p) : *p;
        while ((t = *text) != '\0' && (match_slash || t != '/')) {
          if (fold) t = to_lower(t);
          if (t == want) break;
          ++text;
        }
        // The literal does not occur within the star's reach, so no position there can match.
        if (t != want) return NOMATCH;
      }
      Outcome o = dowild(p, text, fold);
      if (o != NOMATCH) {
        // A star pair may cross the slash that stopped an inner star, so it alone continues after
        // ABORT_TO_STARSTAR.
        if (!match_slash || o != ABORT_TO_STARSTAR) return o;
      } else if (!match_slash && t == '/') {
        return ABORT_TO_STARSTAR;
      }
      t = *++text;
    }
    // The remaining pattern starts with something other than a star and needs a character, but the
    // text is used up.
    return ABORT_ALL;
  }
  return *text ? NOMATCH : MATCH;
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text, bool fold_case) {
  // The matcher walks NUL-terminated copies; an embedded NUL ends either text, as in Git.
  std::string p(pattern), t(text);
  // Only MATCH counts as success; the differences between the other outcomes matter just inside
  // the search.
  return dowild(reinterpret_cast<const uchar*>(p.c_str()),
                reinterpret_cast<const uchar*>(t.c_str()), fold_case) == MATCH;
}

}  // namespace git::detail
