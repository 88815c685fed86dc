// The error report's text: rendering an error with causes, condensing a backtrace rendering,
// and the printable form every message gives outside text, which must keep to one line and
// hold nothing a terminal acts on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "lib_cli/src/lib/report.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string shown = text::printable(input);
  for (size_t pos = 0; pos < shown.size();) {
    char32_t c = text::next_code_point(shown, pos);
    if (text::is_unsafe_for_terminal(c)) __builtin_trap();
  }
  if (shown.size() > 10 * text::MAX_SHOWN_TEXT + 3) __builtin_trap();
  (void)lib_cli::condense_backtrace(input);
  size_t cut = input.find('\n');
  err::Error error{std::string(input.substr(0, cut))};
  if (cut != std::string_view::npos)
    error = std::move(error).context(std::string(input.substr(cut)));
  (void)lib_cli::condense_backtrace(error.render());
  (void)text::trim_end(input);
  (void)text::trim_start(input);
  return 0;
}
