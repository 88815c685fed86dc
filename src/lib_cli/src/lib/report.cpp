#include "lib_cli/lib.hpp"

#include "log/log.hpp"
#include "report.hpp"
#include "term/term.hpp"
#include "text/message.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace lib_cli {

namespace {

constexpr std::string_view REPORT_TARGET = "lib_cli";
constexpr std::string_view BACKTRACE_HEADER = "Stack backtrace:\n";
constexpr std::string_view SOURCE_MARKER = "./src/";

// The lines of `text` split at line feeds, a carriage return before a line feed removed, and no
// empty line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    bool terminated = false;
    std::string_view line = text::take_line(rest, &terminated);
    if (terminated && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// The length of the match of `^\s*\d+:\s*` (Unicode white space and decimal digits) at the
// start of `line`, or 0 when the line does not start that way.
size_t frame_number_length(std::string_view line) {
  size_t pos = 0;
  auto skip = [&](bool (*in_class)(char32_t)) {
    size_t count = 0;
    for (size_t next = pos; pos < line.size() && in_class(text::next_code_point(line, next));
         pos = next)
      ++count;
    return count;
  };
  skip(text::is_white_space);
  if (skip(text::is_decimal_digit) == 0 || pos >= line.size() || line[pos] != ':') return 0;
  ++pos;
  skip(text::is_white_space);
  return pos;
}

}  // namespace

std::string condense_backtrace(std::string_view rendering) {
  size_t header = rendering.find(BACKTRACE_HEADER);
  if (header == std::string_view::npos) return std::string(rendering);
  std::vector<std::string_view> lines = split_lines(rendering.substr(header));
  std::string out;
  for (size_t i = 1; i + 1 < lines.size(); i += 2) {
    if (lines[i + 1].find(SOURCE_MARKER) == std::string_view::npos) continue;
    out += "  ";
    out += lines[i].substr(frame_number_length(lines[i]));
    out += "\n    ";
    out += text::trim_start(lines[i + 1]);
    out += '\n';
  }
  return std::string(text::trim_end(out));
}

std::string filtered_backtrace(const err::Error& error) {
  return condense_backtrace(error.render());
}

void exit_with_error(err::Error error) {
  bool debug = logging::enabled(logging::Level::Debug);
  std::string backtrace = debug ? filtered_backtrace(error) : std::string();
  if (!error.message().empty()) logging::error(REPORT_TARGET, error.message());
  // The rendering is made of messages and of the names of our own frames; it is passed through
  // the escaper all the same, as everything that reaches the terminal is.
  if (debug) logging::debug(REPORT_TARGET, text::shown_lines(backtrace));
  static_cast<void>(err::Error(std::move(error)));  // released here: exit skips destructors
  std::exit(1);
}

}  // namespace lib_cli
