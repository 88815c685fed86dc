// Terminal detection, the tool's two rules for whether to colour, and ECMA-48 SGR styling of
// text spans.
//
// The two colour rules are fixed, and they differ: one for the command-line parser's help and
// usage text (help_colour), one for log records (log_colour). Each reads the environment
// itself; the caller says whether the output goes to a terminal. Styling never decides: paint
// and prefix style whatever they are given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace term {

/// Whether file descriptor `fd` refers to a terminal.
bool is_terminal(int fd);

/// Whether help, version and usage text keeps its colours: the first rule that applies of
/// NO_COLOR set and not empty (off), CLICOLOR_FORCE set and not empty, "0" included (on),
/// CLICOLOR "0" (off), not a terminal (off), TERM set and not "dumb" or CLICOLOR set or CI set
/// (on), else off. Values are taken as the environment holds them, whatever their bytes.
bool help_colour(bool is_terminal);

/// Whether log records are coloured: on when CLICOLOR_FORCE is set to anything but "0";
/// otherwise off when NO_COLOR is set (any value, empty included); otherwise on exactly when
/// CLICOLOR is not "0" and the output is a terminal. A variable whose value is not valid UTF-8
/// counts as unset.
bool log_colour(bool is_terminal);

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
