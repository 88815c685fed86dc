// The error report's text: rendering an error with causes, condensing a backtrace rendering,
// and the shown forms every message gives outside text: the printable form and the excerpt of
// a file keep to one line, the form of several lines keeps its line feeds only, and none of
// them holds anything a terminal acts on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "fuzz_files.hpp"
#include "lib_cli/src/lib/report.hpp"
#include "text/message.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // An escaped character takes at most ten bytes (\u{10fff} and the like), a byte that is not
  // UTF-8 four; "..." marks a cut.
  std::string shown = text::printable(input);
  fuzz::expect_terminal_safe(shown, false);
  if (shown.size() > 10 * text::MAX_SHOWN_TEXT + 3) __builtin_trap();
  text::Message excerpt = text::excerpt(input);
  fuzz::expect_terminal_safe(excerpt.view(), false);
  if (excerpt.size() > 10 * text::MAX_EXCERPT + 3) __builtin_trap();
  text::Message lines = text::shown_lines(input);
  fuzz::expect_terminal_safe(lines.view(), true);
  if (lines.size() > 10 * text::MAX_SHOWN_LINES + 3) __builtin_trap();

  (void)lib_cli::condense_backtrace(input);
  size_t cut = input.find('\n');
  err::Error error(text::shown(input.substr(0, cut)));
  if (cut != std::string_view::npos)
    error = std::move(error).context(text::excerpt(input.substr(cut + 1)));
  fuzz::expect_safe_error(error);
  fuzz::expect_terminal_safe(text::shown_lines(lib_cli::condense_backtrace(error.render())).view(),
                             true);
  (void)text::trim_end(input);
  (void)text::trim_start(input);
  return 0;
}
