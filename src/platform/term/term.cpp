#include "term/term.hpp"

namespace term {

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
