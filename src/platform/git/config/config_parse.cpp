// The configuration file grammar, read byte by byte the way Git's own parser reads it, so that
// values, line numbers in errors and the odd corners (CRLF, BOM, continuation) come out the same.
#include "text/text.hpp"

#include <algorithm>
#include <array>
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

// What a byte can be in the runs the parser takes at once (Source::take_while), one bit each.
enum ByteClass : unsigned char {
  NAME = 1,        // a letter, a digit or `-`: in variable and section names
  HEADER = 2,      // a name byte or `.`: in the base name of a section header
  QUOTED = 4,      // without meaning in a quoted subsection: not `"`, `\`, LF, CR or NUL
  VALUE_TEXT = 8,  // without meaning in a value: not white space, `;`, `#`, `\`, `"` or NUL
  COMMENT = 16,    // in a comment: not LF or CR
};
// NUL ends no run of QUOTED or VALUE_TEXT: the byte-by-byte paths note it (Git cuts the key or
// value there), so that a text without one is not searched for one again.
constexpr std::array<unsigned char, 256> BYTE_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (size_t b = 0; b < classes.size(); ++b) {
    const char c = static_cast<char>(b);
    unsigned char k = 0;
    if (text::ascii::is_alnum(c) || c == '-') k |= NAME | HEADER;
    if (c == '.') k |= HEADER;
    if (c != '"' && c != '\\' && c != '\n' && c != '\r' && c != '\0') k |= QUOTED;
    if (!text::ascii::is_space(c) && c != ';' && c != '#' && c != '\\' && c != '"' && c != '\0')
      k |= VALUE_TEXT;
    if (c != '\n' && c != '\r') k |= COMMENT;
    classes[b] = k;
  }
  return classes;
}();

// Appends `run` to `out` in lower case.
void append_lower(std::string& out, std::string_view run) {
  const size_t at = out.size();
  out.append(run);
  for (size_t i = at; i < out.size(); ++i)
    out[i] = lower(out[i]);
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

  // Consumes at once the run of bytes from the current position of class `plain` (one of
  // ByteClass: none holds the line feed or the carriage return, which next() treats specially).
  std::string_view take_while(ByteClass plain) {
    size_t start = pos_;
    while (pos_ < text_.size() && (BYTE_CLASSES[static_cast<unsigned char>(text_[pos_])] & plain))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // take_while's run with the byte before it, the last next() returned, which must be one read
  // as it stands (not a line feed, a carriage return or the end).
  std::string_view last_and_take_while(ByteClass plain) {
    size_t start = pos_ - 1;
    take_while(plain);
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
// `[name "sub"]` form, the quoted part in `quoted`; `nul` is set when that holds a NUL byte.
bool read_extended_header(Source& src, int c, std::optional<std::string>& quoted, bool& nul) {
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
    sub.append(src.take_while(QUOTED));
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
    if (c == '\0') nul = true;
    sub.push_back(static_cast<char>(c));
  }
  if (src.next() != ']') return false;
  quoted = std::move(sub);
  return true;
}

bool read_header(Source& src, std::string& base, std::optional<std::string>& quoted, bool& nul) {
  for (;;) {
    append_lower(base, src.take_while(HEADER));
    int c = src.next();
    if (src.eof()) return false;
    if (c == ']') return true;
    if (is_space(c)) return read_extended_header(src, c, quoted, nul);
    if (!is_key_char(c) && c != '.') return false;
    base.push_back(lower(c));
  }
}

// Splits a header into section name and subsection: the base name up to its first `.` is the
// section; the rest of the base (the legacy `[section.sub]` form) and the quoted part make up the
// subsection, joined by `.` as Git's key text joins them.
void split_header(std::string& base, std::optional<std::string>& quoted,
                  std::optional<std::string>& subsection) {
  size_t dot = 0;  // a short name: searched here rather than by a call
  while (dot < base.size() && base[dot] != '.')
    ++dot;
  if (dot != base.size()) {
    std::string sub = base.substr(dot + 1);
    if (quoted) sub += "." + *quoted;
    subsection = std::move(sub);
    base.resize(dot);
  } else {
    subsection = std::move(quoted);
  }
}

// Git joins section, subsection and variable into one key text and hands it on as a C string:
// a NUL byte in the subsection ends the key there, and the readers then split what is left at
// its first and last dots. So `[remote "origin\0x"] url = ...` is the variable `origin` of a
// `remote` section without a subsection, and `[remote "a.url\0x"]` gives remote `a` its url.
// Rewrites such a subsection that way and yields the one variable name all its entries then
// carry; nullopt when the subsection holds no NUL.
std::optional<std::string> truncate_at_nul(std::optional<std::string>& subsection) {
  if (!subsection) return std::nullopt;
  size_t nul = subsection->find('\0');
  if (nul == std::string::npos) return std::nullopt;
  std::string rest = subsection->substr(0, nul);
  size_t last = rest.rfind('.');
  if (last == std::string::npos) {
    subsection.reset();
    return rest;
  }
  subsection = rest.substr(0, last);
  return rest.substr(last + 1);
}

// Reads a value after `=`: `result` is the value, a view of the text itself when that is the
// whole value (one run of bytes without meaning to the end of the line, the common case), else
// of `value`, where it is put together. False on a bad escape or an open quote at the end of the
// line.
bool read_value(Source& src, std::string& value, std::string_view& result) {
  std::string_view run = src.take_while(VALUE_TEXT);
  int c = src.next();
  if (c == '\n') {
    result = run;
    return true;
  }
  value.assign(run);
  bool quote = false, comment = false, nul = false;
  size_t trim = 0;
  // The byte after the next run of bytes without meaning, which are copied at once.
  const auto next = [&] {
    if (comment) {
      src.take_while(COMMENT);
    } else if (std::string_view more = src.take_while(VALUE_TEXT); !more.empty()) {
      value.append(more);
      trim = 0;
    }
    return src.next();
  };
  for (;; c = next()) {
    if (c == '\n') {
      if (quote) {
        src.unline();
        return false;
      }
      if (trim) value.resize(trim);
      // Git hands values on as C strings: a NUL byte ends the value.
      if (nul) value.resize(value.find('\0'));
      result = value;
      return true;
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
          return false;
      }
      value.push_back(static_cast<char>(c));
      continue;
    }
    if (c == '"') {
      quote = !quote;
      continue;
    }
    if (c == '\0') nul = true;
    value.push_back(static_cast<char>(c));
  }
}

// Reads a variable whose first letter was the last byte read: `name` is its name in lower case
// (a view of the text when that is lower case already, else of `name_room`) and `value`, when
// it has one, its value (see read_value); false on a syntax error.
bool read_entry(Source& src, std::string& name_room, std::string_view& name,
                std::string& value_room, std::optional<std::string_view>& value) {
  name = src.last_and_take_while(NAME);
  if (std::any_of(name.begin(), name.end(), text::ascii::is_upper)) {
    name_room.clear();
    append_lower(name_room, name);
    name = name_room;
  }
  value.reset();
  int c = src.next();
  while (c == ' ' || c == '\t')
    c = src.next();
  if (c != '\n') {
    if (c != '=') return false;
    std::string_view text;
    if (!read_value(src, value_room, text)) return false;
    value = text;
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view text, ConfigSections& out) : src_(text), out_(out) {}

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
      if (!is_alpha(c) || !entry()) return false;
    }
  }

  int line() const { return src_.line(); }

 private:
  bool header() {
    std::string base;
    std::optional<std::string> quoted, subsection;
    bool nul = false;
    if (!read_header(src_, base, quoted, nul)) return false;
    if (base.empty() && !quoted) return false;
    split_header(base, quoted, subsection);
    forced_name_ = nul ? truncate_at_nul(subsection) : std::nullopt;
    // The entries of include sections keep their line, for errors raised while following them.
    keep_lines_ = base == "include" || base == "includeif";
    out_.add_section(base, subsection);
    in_section_ = true;
    return true;
  }

  bool entry() {  // its first letter was the last byte read
    std::string_view name;
    std::optional<std::string_view> value;
    if (!read_entry(src_, name_, name, value_, value)) return false;
    // The entry's line is the one it ended on: its final line feed was already counted.
    int line = src_.line() - 1;
    // Git accepts variables before the first header under an empty section name; nothing
    // reads them, so they are dropped.
    if (!in_section_) return true;
    if (forced_name_) {
      // Under a subsection with a NUL byte every variable is known by one name (see
      // truncate_at_nul); a name that is not lower-case matches nothing that Git looks up.
      if (std::any_of(forced_name_->begin(), forced_name_->end(),
                      [](char c) { return c >= 'A' && c <= 'Z'; }))
        return true;
      name = *forced_name_;
    }
    out_.add_entry(name, value, keep_lines_ ? line : 0);
    return true;
  }

  Source src_;
  ConfigSections& out_;
  bool in_section_ = false;
  bool keep_lines_ = false;
  std::optional<std::string> forced_name_;
  // Where the entry being read is put together when it cannot be a view of the text (their room
  // is kept from one entry to the next).
  std::string name_, value_;
};

// The value of digit `c` in bases up to 16; 16 for anything else.
unsigned digit_value(char c) {
  int value = text::ascii::hex_value(c);
  return value < 0 ? 16u : static_cast<unsigned>(value);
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
  ParsedConfig parsed;
  parsed.sections.add_source(SourceName(origin), scope, repository_own);
  // Stored, a file takes at most about twice its text (an entry "a" of an include section, with
  // its line, takes four bytes for its two): room for that at once, so that the storage is not
  // copied as it grows. Room not used costs no memory.
  parsed.sections.reserve_more(2 * text.size());
  Parser parser(text, parsed.sections);
  if (!parser.run())
    return err::fail(text::Message("bad config line ") + parser.line() + " in file " +
                     text::shown(origin));
  parsed.sections.finish();
  parsed.bytes = text.size();
  return parsed;
}

std::expected<int, IntError> parse_int(const char* value) {
  if (value == nullptr || *value == '\0') return std::unexpected(IntError::InvalidUnit);
  std::string_view v(value);
  size_t i = 0;
  while (i < v.size() && text::ascii::is_c_space(v[i]))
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
  return to_sections(parsed->sections);
}

}  // namespace git
