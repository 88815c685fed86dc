#include "commands.hpp"
#include "text/ascii.hpp"

namespace browser {
namespace {

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text::ascii::is_c_space(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !text::ascii::is_c_space(text[i]))
      ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Replaces "%s" with `address` and "%%" with "%"; sets `substituted` when "%s" occurred.
std::string expand(std::string_view word, std::string_view address, bool& substituted) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == 's') {
      out += address;
      substituted = true;
      ++i;
    } else if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += word[i];
    }
  }
  return out;
}

// Whether `address` may go to explorer.exe: an https address whose every character is one that
// Windows' command-line splitting and explorer's own switch syntax leave alone.
bool windows_can_take(std::string_view address) {
  constexpr std::string_view SCHEME = "https://";
  if (!address.starts_with(SCHEME) || address.size() == SCHEME.size()) return false;
  for (const char c : address) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && std::string_view("-._~/:%").find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

err::Result<std::vector<Command>> browser_commands(std::optional<std::string_view> browser_variable,
                                                   std::string_view address, Desktop desktop) {
  std::vector<Command> commands;
  err::Budget budget(BROWSER_COMMANDS);
  std::string_view rest = browser_variable.value_or("");
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    bool substituted = false;
    Command command;
    for (std::string_view word : split_words(entry)) {
      command.push_back(expand(word, address, substituted));
      // The program must come from the user, never from the address: a repository can plant
      // a file named like an address in the current directory.
      if (command.size() == 1 && substituted) break;
    }
    if (command.empty() || (command.size() == 1 && substituted)) continue;
    if (!substituted) command.emplace_back(address);
    if (auto paid = budget.charge(); !paid) return std::unexpected(std::move(paid.error()));
    commands.push_back(std::move(command));
  }
  for (Command& opener : desktop_openers(address, desktop))
    commands.push_back(std::move(opener));
  return commands;
}

std::vector<Command> desktop_openers(std::string_view address, Desktop desktop) {
  const std::string url(address);
  std::vector<Command> openers;
  if (desktop == Desktop::Windows) return openers;
  if (desktop == Desktop::Wsl) {
    openers.push_back({"wslview", url});
    if (windows_can_take(address)) openers.push_back({"explorer.exe", url});
  }
  openers.push_back({"xdg-open", url});
  openers.push_back({"gio", "open", url});
  openers.push_back({"sensible-browser", url});
  openers.push_back({"x-www-browser", url});
  openers.push_back({"www-browser", url});
  return openers;
}

}  // namespace browser
