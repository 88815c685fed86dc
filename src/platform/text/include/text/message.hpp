// The text of every error and log record: a Message, which holds nothing a terminal acts on.
//
// A message is made only of
//   - string literals (and other constant text through Literal): the program's own words,
//     checked while compiling for control characters;
//   - numbers, written in decimal;
//   - other messages;
//   - outside text (file contents, names, paths, configuration and environment values, ref
//     names, URLs, program names) through one of the shown forms below, which escape and
//     shorten it, and set it in quotation marks when asked (`Quotes`): a message never writes
//     its own quotation marks around outside text, so that the quotes and the escaping of what
//     stands between them come from one place.
// There is no way to make a message from a std::string, a std::string_view or a char pointer:
// `err::fail("Bad value " + value)` does not compile, and `err::fail("Bad value " +
// text::shown(value))` does. What a message holds can be read freely (`str()`, `view()`).
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace text {

/// Constant text that is not a literal array: a constexpr std::string_view or const char*
/// constant, or a choice between literals made at run time (`kind == A ? Literal("a") :
/// Literal("b")`). Made only in constant evaluation, and refused there when it holds an ASCII
/// control other than line feed, or DEL.
class Literal {
 public:
  consteval Literal(const char* text) : view_(text) { check(); }
  consteval Literal(std::string_view text) : view_(text) { check(); }
  constexpr std::string_view view() const { return view_; }

 private:
  static void control_character_in_a_message_literal() {}  // not constexpr: stops compilation
  consteval void check() const {
    for (char c : view_)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f)
        control_character_in_a_message_literal();
  }
  std::string_view view_;
};

/// An integer that a message writes in decimal (not a character type, not bool).
template <class T>
concept MessageNumber = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                        !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

/// The quotation marks around outside text in a message: 'single' or "double". Inside either,
/// the text is in its shown form, whose escaping writes `"` and `\` behind a backslash (a `'`
/// stays as it is).
enum class Quotes { Single, Double };

// A message made of constant text alone refers to it (`literal_`) and allocates nothing; its
// own copy (`text_`) is made when something is appended, or when `str()` asks for one.
class Message {
 public:
  Message() = default;
  /// A string literal (its terminating null left off), checked in constant evaluation as a
  /// Literal is: `err::fail("\x1b[2K")` does not compile, nor does an array that is no constant.
  template <size_t N>
  consteval Message(const char (&literal)[N])
      : literal_(Literal(std::string_view(literal, N > 0 && literal[N - 1] == '\0' ? N - 1 : N))
                     .view()) {}
  /// A buffer that can change is no literal.
  template <size_t N>
  Message(char (&)[N]) = delete;
  Message(Literal literal) : literal_(literal.view()) {}

  Message& operator+=(const Message& more) {
    own().append(more.view());
    return *this;
  }
  template <size_t N>
  Message& operator+=(char (&)[N]) = delete;
  template <MessageNumber T>
  Message& operator+=(T number) {
    own() += std::to_string(number);
    return *this;
  }

  friend Message operator+(Message left, const Message& right) {
    left += right;
    return left;
  }
  template <MessageNumber T>
  friend Message operator+(Message left, T number) {
    left += number;
    return left;
  }

  /// The text, as a string of the message's own (made on the first call when the message is
  /// constant text alone).
  const std::string& str() const { return own(); }
  std::string_view view() const { return text_ ? std::string_view(*text_) : literal_; }
  bool empty() const { return view().empty(); }
  size_t size() const { return view().size(); }

  friend bool operator==(const Message& message, std::string_view text) {
    return message.view() == text;
  }

 private:
  struct Escaped {};
  Message(Escaped, std::string text) : text_(std::move(text)) {}
  std::string& own() const {
    if (!text_) text_.emplace(literal_);
    return *text_;
  }
  friend Message shown(std::string_view);
  friend Message shown(std::string_view, Quotes);
  friend Message excerpt(std::string_view);
  friend Message excerpt(std::string_view, Quotes);
  friend Message in_quotes(const Message&, Quotes);
  friend Message shown_lines(std::string_view);

  std::string_view literal_;
  mutable std::optional<std::string> text_;
};

/// How many bytes of a file's first line `excerpt` shows.
inline constexpr size_t MAX_EXCERPT = 100;

/// How many bytes of a text of several lines `shown_lines` shows.
inline constexpr size_t MAX_SHOWN_LINES = size_t(64) << 10;

/// Outside text (a path, a name, a value) as a message part: `printable(text)`, escaped and
/// cut after MAX_SHOWN_TEXT bytes.
[[nodiscard]] Message shown(std::string_view text);

/// `shown(text)` in the quotation marks `quotes` names ('…' or "…").
[[nodiscard]] Message shown(std::string_view text, Quotes quotes);

/// What a message may quote of a file's content: its first line (a carriage return before the
/// line feed left off) in the printable form, cut after MAX_EXCERPT bytes, with "..." appended
/// when anything of the content was left off (more of the line, or further lines).
[[nodiscard]] Message excerpt(std::string_view content);

/// `excerpt(content)` in the quotation marks `quotes` names, "..." inside them.
[[nodiscard]] Message excerpt(std::string_view content, Quotes quotes);

/// A message of several parts in the quotation marks `quotes` names, as one quoted text: for
/// outside text that comes in pieces (a directory's shown path and then an excerpt of a file
/// that names a path in it; a key made of a fixed prefix and a shown name).
[[nodiscard]] Message in_quotes(const Message& parts, Quotes quotes);

/// A text of several lines, such as a rendered error with its causes and backtrace, as one
/// message: line feeds stay, `\` and `"` stay as they are, everything else a terminal acts on
/// is escaped as in `printable`; cut after MAX_SHOWN_LINES bytes.
[[nodiscard]] Message shown_lines(std::string_view text);

}  // namespace text
