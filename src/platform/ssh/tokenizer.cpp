#include "tokenizer.hpp"

#include <cstddef>

#include "text/ascii.hpp"
#include "text/message.hpp"

namespace ssh::detail {
namespace {

constexpr std::string_view WHITESPACE = " \t\r\n";

size_t skip_whitespace(const std::string& s, size_t pos) {
  while (pos < s.size() && WHITESPACE.find(s[pos]) != std::string_view::npos)
    ++pos;
  return pos;
}

// ssh's keyword cut: the text at `pos` up to white space, a double quote (the quoted part joins
// the token) or one '='; then the separator and the white space (and one '=') after it are
// skipped. nullopt when a quote is not closed; `pos` becomes npos at the end of the text.
std::optional<std::string> next_delimited(std::string& buf, size_t& pos) {
  if (pos == std::string::npos) return std::nullopt;
  size_t start = pos;
  size_t cut = buf.find_first_of(" \t\r\n\"=", pos);
  if (cut == std::string::npos) {
    pos = std::string::npos;
    return buf.substr(start);
  }
  if (buf[cut] == '"') {
    buf.erase(cut, 1);
    size_t close = buf.find('"', cut);
    if (close == std::string::npos) {
      pos = std::string::npos;
      return std::nullopt;
    }
    pos = skip_whitespace(buf, close + 1);
    return buf.substr(start, close - start);
  }
  bool equals = buf[cut] == '=';
  std::string token = buf.substr(start, cut - start);
  pos = skip_whitespace(buf, cut + 1);
  if (!equals && pos < buf.size() && buf[pos] == '=') pos = skip_whitespace(buf, pos + 1);
  return token;
}

// ssh's argument split: words separated by spaces and tabs, '"' and '\'' quoting, backslash
// escaping a quote, a backslash or (outside quotes) a space; '#' at a word's start ends the line.
[[nodiscard]] std::expected<std::vector<std::string>, text::Message> split_args(
    std::string_view s) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
      continue;
    }
    if (s[i] == '#') break;
    std::string arg;
    char quote = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '\\' && i + 1 < s.size()) {
        char n = s[i + 1];
        if (n == '\'' || n == '"' || n == '\\' || (quote == 0 && n == ' ')) ++i;
        arg += s[i];
      } else if (quote == 0 && (c == ' ' || c == '\t')) {
        break;
      } else if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (quote != 0 && c == quote) {
        quote = 0;
      } else {
        arg += c;
      }
    }
    if (quote != 0) return std::unexpected(text::Message("invalid quotes"));
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

std::expected<std::optional<Line>, text::Message> split_line(std::string_view raw) {
  std::string buf(raw.substr(0, raw.find('\0')));
  while (!buf.empty() && std::string_view(" \t\r\n\f").find(buf.back()) != std::string_view::npos)
    buf.pop_back();
  size_t pos = 0;
  auto keyword = next_delimited(buf, pos);
  if (keyword && keyword->empty()) keyword = next_delimited(buf, pos);
  if (!keyword || keyword->empty() || keyword->front() == '#') return std::nullopt;
  Line line{std::move(*keyword), {}};
  text::ascii::lower_in_place(line.keyword);
  if (pos != std::string::npos) pos = skip_whitespace(buf, pos);
  if (pos == std::string::npos || pos >= buf.size())
    return std::unexpected("no argument after keyword " +
                           text::shown(line.keyword, text::Quotes::Double));
  auto args = split_args(std::string_view(buf).substr(pos));
  if (!args) return std::unexpected(std::move(args.error()));
  line.args = std::move(*args);
  return line;
}

}  // namespace ssh::detail
