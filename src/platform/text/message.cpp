/*
 * Turns outside text into Message values. Each function escapes the text through append_escaped,
 * directly or by way of printable, and only then applies the Escaped tag. Quote marks go around a
 * Message that is already escaped, so nothing is escaped twice.
 */
#include "text/message.hpp"

#include "escape.hpp"
#include "text/text.hpp"

namespace text {
namespace {

char mark(Quotes quotes) {
  return quotes == Quotes::Single ? '\'' : '"';
}

}  // namespace

Message shown(std::string_view text) {
  return Message(Message::Escaped{}, printable(text));
}

Message shown(std::string_view text, Quotes quotes) {
  return in_quotes(shown(text), quotes);
}

Message excerpt(std::string_view content) {
  std::string_view rest = content;
  bool terminated = false;
  std::string_view line = take_line(rest, &terminated);
  // A carriage return belongs to the line ending only when a line feed follows it: "a\r\n" gives
  // a, while "a\r" alone keeps it and shows it as \r.
  if (terminated && line.ends_with('\r')) line.remove_suffix(1);
  std::string out;
  append_escaped(out, line, Escaping{.limit = MAX_EXCERPT});
  // The escaper marks a cut line itself; further lines are marked here.
  if (!rest.empty() && line.size() <= MAX_EXCERPT) out += "...";
  return Message(Message::Escaped{}, std::move(out));
}

Message excerpt(std::string_view content, Quotes quotes) {
  return in_quotes(excerpt(content), quotes);
}

Message in_quotes(const Message& parts, Quotes quotes) {
  std::string out(1, mark(quotes));
  out += parts.view();
  out += mark(quotes);
  return Message(Message::Escaped{}, std::move(out));
}

Message shown_lines(std::string_view text) {
  std::string out;
  append_escaped(out, text, Escaping{.limit = MAX_SHOWN_LINES, .quotes = false, .lines = true});
  return Message(Message::Escaped{}, std::move(out));
}

}  // namespace text
