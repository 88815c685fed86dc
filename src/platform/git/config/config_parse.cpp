// The configuration file grammar, read byte by byte the way Git's own parser reads it, so that
// values, line numbers in errors and the odd corners (CRLF, BOM, continuation) come out the same.
#include "text/text.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "config/config_parse.hpp"
#include "text/ascii.hpp"

namespace git::detail {
namespace {

constexpr int END = -1;

// The parser reads bytes as ints (END past the input); these classify them as Git does.
bool is_space(int c) {
  return c != END && text::ascii::is_space(static_cast<char>(c));
}
bool is_alpha(int c) {
  return c != END && text::ascii::is_alpha(static_cast<char>(c));
}
char lower(int c) {
  return text::ascii::to_lower(static_cast<char>(c));
}

// The byte source. End of input reads as one final line feed (and keeps doing so); CRLF reads as
// LF. `line` counts like Git's: it rises on every LF and on every read at the end.
class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {}

  int next() {
    int c = raw();
    if (c == '\r') {
      if (pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
        c = '\n';
      }
    }
    if (c == END) {
      eof_ = true;
      c = '\n';
    }
    if (c == '\n') ++line_;
    return c;
  }

  bool eof() const { return eof_; }
  int line() const { return line_; }
  void unline() { --line_; }

  // Consumes at once the run of bytes from the current position that `plain` accepts; `plain`
  // must reject the line feed and the carriage return, which next() treats specially.
  template <class Plain>
  std::string_view take_while(Plain plain) {
    size_t start = pos_;
    while (pos_ < text_.size() && plain(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  int raw() {
    if (pos_ >= text_.size()) return END;
    return static_cast<unsigned char>(text_[pos_++]);
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  bool eof_ = false;
};

// Reads the rest of a section header after `[`: the lower-cased base name in `base` and, for the
// `[name "sub"]` form, the quoted part in `quoted`.
bool read_extended_header(Source& src, int c, std::optional<std::string>& quoted) {
  do {
    if (c == '\n') {
      src.unline();
      return false;
    }
    c = src.next();
  } while (is_space(c));
  if (c != '"') return false;
  std::string sub;
  for (;;) {
    sub.append(
        src.take_while([](int b) { return b != '"' && b != '\\' && b != '\n' && b != '\r'; }));
    c = src.next();
    if (c == '\n') {
      src.unline();
      return false;
    }
    if (c == '"') break;
    if (c == '\\') {
      c = src.next();
      if (c == '\n') {
        src.unline();
        return false;
      }
    }
    sub.push_back(static_cast<char>(c));
  }
  if (src.next() != ']') return false;
  quoted = std::move(sub);
  return true;
}

bool read_header(Source& src, std::string& base, std::optional<std::string>& quoted) {
  for (;;) {
    for (char b : src.take_while([](int b) { return is_key_char(b) || b == '.'; }))
      base.push_back(lower(b));
    int c = src.next();
    if (src.eof()) return false;
    if (c == ']') return true;
    if (is_space(c)) return read_extended_header(src, c, quoted);
    if (!is_key_char(c) && c != '.') return false;
    base.push_back(lower(c));
  }
}

// Splits a header into section name and subsection: the base name up to its first `.` is the
// section; the rest of the base (the legacy `[section.sub]` form) and the quoted part make up the
// subsection, joined by `.` as Git's key text joins them.
ConfigSection make_section(const std::string& base, std::optional<std::string> quoted) {
  ConfigSection s;
  size_t dot = base.find('.');
  s.name = base.substr(0, dot);
  if (dot != std::string::npos) {
    std::string sub = base.substr(dot + 1);
    if (quoted) sub += "." + *quoted;
    s.subsection = std::move(sub);
  } else {
    s.subsection = std::move(quoted);
  }
  return s;
}

// Git joins section, subsection and variable into one key text and hands it on as a C string:
// a NUL byte in the subsection ends the key there, and the readers then split what is left at
// its first and last dots. So `[remote "origin\0x"] url = ...` is the variable `origin` of a
// `remote` section without a subsection, and `[remote "a.url\0x"]` gives remote `a` its url.
// Rewrites such a section `s` that way and yields the one variable name all its entries then
// carry; nullopt when its subsection holds no NUL.
std::optional<std::string> truncate_at_nul(ConfigSection& s) {
  if (!s.subsection) return std::nullopt;
  size_t nul = s.subsection->find('\0');
  if (nul == std::string::npos) return std::nullopt;
  std::string rest = s.subsection->substr(0, nul);
  size_t last = rest.rfind('.');
  if (last == std::string::npos) {
    s.subsection.reset();
    return rest;
  }
  s.subsection = rest.substr(0, last);
  return rest.substr(last + 1);
}

// Reads a value after `=`; nullopt on a bad escape or an open quote at the end of the line.
std::optional<std::string> read_value(Source& src) {
  std::string value;
  bool quote = false, comment = false;
  size_t trim = 0;
  // Bytes with no meaning of their own are copied in runs.
  const auto plain = [](int b) {
    return b != ' ' && b != '\t' && b != '\n' && b != '\r' && b != ';' && b != '#' && b != '\\' &&
           b != '"';
  };
  for (;;) {
    if (comment) {
      src.take_while([](int b) { return b != '\n' && b != '\r'; });
    } else if (std::string_view run = src.take_while(plain); !run.empty()) {
      value.append(run);
      trim = 0;
    }
    int c = src.next();
    if (c == '\n') {
      if (quote) {
        src.unline();
        return std::nullopt;
      }
      if (trim) value.resize(trim);
      return value;
    }
    if (comment) continue;
    if (is_space(c) && !quote) {
      if (!trim) trim = value.size();
      if (!value.empty()) value.push_back(static_cast<char>(c));
      continue;
    }
    if (!quote && (c == ';' || c == '#')) {
      comment = true;
      continue;
    }
    trim = 0;
    if (c == '\\') {
      c = src.next();
      switch (c) {
        case '\n':
          continue;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'n':
          c = '\n';
          break;
        case '\\':
        case '"':
          break;
        default:
          return std::nullopt;
      }
      value.push_back(static_cast<char>(c));
      continue;
    }
    if (c == '"') {
      quote = !quote;
      continue;
    }
    value.push_back(static_cast<char>(c));
  }
}

// Reads a variable whose first letter `first` was already read; false on a syntax error.
bool read_entry(Source& src, int first, ConfigEntry& entry) {
  entry.name.push_back(lower(first));
  for (char b : src.take_while(is_key_char))
    entry.name.push_back(lower(b));
  int c = src.next();
  while (c == ' ' || c == '\t')
    c = src.next();
  if (c != '\n') {
    if (c != '=') return false;
    auto value = read_value(src);
    if (!value) return false;
    // Git hands values on as C strings: a NUL byte ends the value.
    if (auto nul = value->find('\0'); nul != std::string::npos) value->resize(nul);
    entry.value = std::move(*value);
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view text, ConfigScope scope, bool own)
      : src_(text), scope_(scope), own_(own) {}

  // Runs to the end; false on a syntax error (the line is then src_.line()).
  bool run() {
    static constexpr unsigned char BOM[] = {0xEF, 0xBB, 0xBF};
    size_t bom = 0;
    bool comment = false;
    for (;;) {
      int c = src_.next();
      if (bom < 3) {
        if (c == BOM[bom]) {
          ++bom;
          continue;
        }
        if (bom != 0) return false;  // a partial byte order mark
        bom = 3;
      }
      if (c == '\n') {
        if (src_.eof()) return true;
        comment = false;
        continue;
      }
      if (comment || is_space(c)) continue;
      if (c == '#' || c == ';') {
        comment = true;
        continue;
      }
      if (c == '[') {
        if (!header()) return false;
        continue;
      }
      if (!is_alpha(c) || !entry(c)) return false;
    }
  }

  int line() const { return src_.line(); }
  // Room for about `sections` sections, so that the list is not moved as it grows.
  void reserve(size_t sections) {
    out_.sections.reserve(sections);
    out_.first_line.reserve(sections);
  }
  ParsedConfig take() { return std::move(out_); }

 private:
  bool header() {
    std::string base;
    std::optional<std::string> quoted;
    if (!read_header(src_, base, quoted)) return false;
    if (base.empty() && !quoted) return false;
    ConfigSection s = make_section(base, std::move(quoted));
    s.entries.reserve(2);  // most sections hold a few entries
    forced_name_ = truncate_at_nul(s);
    s.scope = scope_;
    s.repository_own = own_;
    out_.sections.push_back(std::move(s));
    out_.first_line.push_back(out_.lines.size());
    return true;
  }

  bool entry(int first) {
    ConfigEntry e;
    if (!read_entry(src_, first, e)) return false;
    // The entry's line is the one it ended on: its final line feed was already counted.
    int line = src_.line() - 1;
    // Git accepts variables before the first header under an empty section name; nothing
    // reads them, so they are dropped.
    if (out_.sections.empty()) return true;
    if (forced_name_) {
      // Under a subsection with a NUL byte every variable is known by one name (see
      // truncate_at_nul); a name that is not lower-case matches nothing that Git looks up.
      if (std::any_of(forced_name_->begin(), forced_name_->end(),
                      [](char c) { return c >= 'A' && c <= 'Z'; }))
        return true;
      e.name = *forced_name_;
    }
    out_.sections.back().entries.push_back(std::move(e));
    out_.lines.push_back(line);
    return true;
  }

  Source src_;
  ConfigScope scope_;
  bool own_;
  ParsedConfig out_;
  std::optional<std::string> forced_name_;
};

// The white space C's number readers skip in the C locale.
bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of digit `c` in bases up to 16; 16 for anything else.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  char lowered = text::ascii::to_lower(c);
  if (lowered >= 'a' && lowered <= 'f') return static_cast<unsigned>(lowered - 'a' + 10);
  return 16;
}

}  // namespace

bool is_key_char(int c) {
  return c != END && (text::ascii::is_alnum(static_cast<char>(c)) || c == '-');
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (text::ascii::to_lower(a[i]) != text::ascii::to_lower(b[i])) return false;
  return true;
}

err::Result<ParsedConfig> parse_config_lines(std::string_view text, std::string_view origin,
                                             ConfigScope scope, bool repository_own) {
  if (text.size() > static_cast<size_t>(INT_MAX))
    return err::fail("Config file too large: " + text::shown(origin));
  Parser parser(text, scope, repository_own);
  size_t brackets = 0;
  // (An empty text may have no storage at all: memchr is not to see its null pointer.)
  for (const char *p = text.data(), *end = p + text.size();
       p != end &&
       (p = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(end - p))));
       ++p)
    ++brackets;
  parser.reserve(brackets);
  if (!parser.run())
    return err::fail(text::Message("bad config line ") + parser.line() + " in file " +
                     text::shown(origin));
  auto parsed = parser.take();
  const SourceName name(origin);
  for (auto& s : parsed.sections)
    s.origin = name;
  parsed.bytes = text.size();
  return parsed;
}

std::expected<int, IntError> parse_int(const char* value) {
  if (value == nullptr || *value == '\0') return std::unexpected(IntError::InvalidUnit);
  std::string_view v(value);
  size_t i = 0;
  while (i < v.size() && is_c_space(v[i]))
    ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  // Base 0: "0x" followed by a hexadecimal digit starts a hexadecimal number; any other
  // leading 0 an octal one (whose first digit is that 0).
  unsigned base = 10;
  if (i < v.size() && v[i] == '0') {
    if (i + 2 < v.size() && (v[i + 1] == 'x' || v[i + 1] == 'X') && digit_value(v[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      base = 8;
    }
  }
  const size_t digits = i;
  // The magnitude, up to what intmax_t holds: strtoimax reports anything beyond as out of
  // range before Git looks at the unit.
  const uintmax_t limit = negative ? uintmax_t(INTMAX_MAX) + 1 : uintmax_t(INTMAX_MAX);
  uintmax_t magnitude = 0;
  bool beyond = false;
  for (unsigned d; i < v.size() && (d = digit_value(v[i])) < base; ++i) {
    if (beyond || magnitude > (limit - d) / base)
      beyond = true;
    else
      magnitude = magnitude * base + d;
  }
  if (i == digits) return std::unexpected(IntError::InvalidUnit);
  if (beyond) return std::unexpected(IntError::OutOfRange);
  std::string_view unit = v.substr(i);
  uintmax_t factor = 1;
  if (unit.size() == 1 && text::ascii::to_lower(unit[0]) == 'k') {
    factor = uintmax_t(1) << 10;
  } else if (unit.size() == 1 && text::ascii::to_lower(unit[0]) == 'm') {
    factor = uintmax_t(1) << 20;
  } else if (unit.size() == 1 && text::ascii::to_lower(unit[0]) == 'g') {
    factor = uintmax_t(1) << 30;
  } else if (!unit.empty()) {
    return std::unexpected(IntError::InvalidUnit);
  }
  // Git compares with INT_MAX / factor on both sides of zero (its -max / factor), so the bound
  // is symmetric.
  if (magnitude > uintmax_t(INT_MAX) / factor) return std::unexpected(IntError::OutOfRange);
  int n = static_cast<int>(magnitude * factor);
  return negative ? -n : n;
}

std::optional<bool> parse_bool(const char* value) {
  if (!value) return true;
  std::string_view v(value);
  if (v.empty()) return false;
  if (ascii_iequals(v, "true") || ascii_iequals(v, "yes") || ascii_iequals(v, "on")) return true;
  if (ascii_iequals(v, "false") || ascii_iequals(v, "no") || ascii_iequals(v, "off")) return false;
  if (auto n = parse_int(value)) return *n != 0;
  return std::nullopt;
}

}  // namespace git::detail

namespace git {

err::Result<std::vector<ConfigSection>> parse_config(std::string_view text, std::string_view origin,
                                                     ConfigScope scope, bool repository_own) {
  auto parsed = detail::parse_config_lines(text, origin, scope, repository_own);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->sections);
}

}  // namespace git
