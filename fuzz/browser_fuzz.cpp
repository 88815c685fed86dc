// The browser side: the BROWSER variable's split into commands (never a program named by the
// address), and the URL parser, whose canonical form must parse again to itself and whose
// errors must be safe to show on a terminal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/commands.hpp"
#include "browser/url.hpp"
#include "fuzz_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find('\n');
  std::string_view variable = text.substr(0, cut);
  std::string_view address = cut == std::string_view::npos ? "" : text.substr(cut + 1);
  const auto desktop = size % 2 ? browser::Desktop::Wsl : browser::Desktop::Unix;
  const std::string_view target = "https://h/@ADDRESS@";
  auto listed = browser::browser_commands(variable, target, desktop);
  // A variable of more commands than are tried is refused whole, with a message safe to show.
  fuzz::expect_safe(listed);
  if (!listed) return 0;
  const auto& commands = *listed;
  // The system's openers always follow whatever BROWSER names.
  auto openers = browser::desktop_openers(target, desktop);
  if (commands.size() < openers.size() ||
      !std::equal(openers.begin(), openers.end(), commands.end() - openers.size()))
    __builtin_trap();
  // No program word may come from the address (unless BROWSER itself spells the marker).
  const bool marker_in_variable = variable.find("@ADDRESS@") != std::string_view::npos;
  for (const auto& command : commands)
    if (command.empty() ||
        (!marker_in_variable && command.front().find("@ADDRESS@") != std::string::npos))
      __builtin_trap();
  auto url = browser::parse_url(address);
  fuzz::expect_safe(url);
  if (!url) return 0;
  std::string once = url->serialize();
  auto again = browser::parse_url(once);
  if (!again || again->serialize() != once) __builtin_trap();
  return 0;
}
