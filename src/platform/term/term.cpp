#include "term.hpp"

#include <unistd.h>

#include <cstdlib>

namespace term {

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::optional<std::string_view> env_unicode(const char* name) {
  auto value = env(name);
  if (value && !valid_utf8(*value)) return std::nullopt;
  return value;
}

Utf8Step decode_utf8(std::string_view s) {
  constexpr Utf8Step INVALID_BYTE{0xFFFD, 1, false};
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return INVALID_BYTE;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return {0xFFFD, i, false};
    unsigned char b = byte(i);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {0xFFFD, i, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, need + 1, true};
}

bool valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    Utf8Step step = decode_utf8(bytes);
    if (!step.valid) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Utf8Step step = decode_utf8(bytes);
    out.append(step.valid ? bytes.substr(0, step.length) : "\xEF\xBF\xBD");
    bytes.remove_prefix(step.length);
  }
  return out;
}

std::string prefix(const Style& style) {
  std::string out;
  if (style.bold) out += "\x1b[1m";
  if (style.dim) out += "\x1b[2m";
  if (style.fg != Color::None) {
    out += "\x1b[";
    out += std::to_string(static_cast<int>(style.fg));
    out += 'm';
  }
  return out;
}

std::string paint(const Style& style, std::string_view text) {
  if (style.plain()) return std::string(text);
  std::string out = prefix(style);
  out += text;
  out += RESET;
  return out;
}

std::string strip_escapes(std::string_view text) {
  auto in = [&](size_t i, unsigned char lo, unsigned char hi) {
    return i < text.size() && static_cast<unsigned char>(text[i]) >= lo &&
           static_cast<unsigned char>(text[i]) <= hi;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out += text[i];
      continue;
    }
    // Only well-formed sequences are removed, and they consist of ASCII bytes alone; a lone
    // ESC is dropped by itself, so no multi-byte character around it is ever cut.
    if (in(i + 1, '[', '[')) {
      // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.
      size_t j = i + 2;
      while (in(j, 0x30, 0x3F))
        ++j;
      while (in(j, 0x20, 0x2F))
        ++j;
      if (in(j, 0x40, 0x7E)) i = j;
    } else {
      // Other escapes: intermediate bytes 0x20-0x2F, then one final byte 0x30-0x7E.
      size_t j = i + 1;
      while (in(j, 0x20, 0x2F))
        ++j;
      if (in(j, 0x30, 0x7E)) i = j;
    }
  }
  return out;
}

}  // namespace term
