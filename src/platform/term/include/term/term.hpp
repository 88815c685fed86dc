// Terminal detection and ECMA-48 SGR styling of text spans.
// Nothing here decides *whether* to colour: each caller applies its own colour rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace term {

/// Whether file descriptor `fd` refers to a terminal.
bool is_terminal(int fd);

enum class Color { None = 0, Red = 31, Green = 32, Yellow = 33, Magenta = 35, Cyan = 36 };

struct Style {
  bool bold = false;
  bool dim = false;
  Color fg = Color::None;

  bool plain() const { return !bold && !dim && fg == Color::None; }
};

/// The SGR sequences that switch `style` on (empty for a plain style).
std::string prefix(const Style& style);

/// The SGR reset sequence, ESC "[0m".
inline constexpr std::string_view RESET = "\x1b[0m";

/// `text` wrapped in the sequences of `style` and a reset; a plain style adds nothing.
std::string paint(const Style& style, std::string_view text);

/// `text` with every ECMA-48 escape sequence (CSI ... final byte, or ESC + one byte) removed.
std::string strip_escapes(std::string_view text);

}  // namespace term
