// How the BROWSER variable becomes the list of commands to try.
#include "browser/commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using browser::Command;

constexpr const char* URL = "https://h/a";

struct Case {
  std::optional<std::string> variable;
  std::vector<Command> expected;
};

TEST(BrowserCommandsTest, SplitsSubstitutesAndEndsWithTheDesktopOpeners) {
  const Command xdg = {"xdg-open", URL};
  const Case cases[] = {
      {std::nullopt, {xdg}},
      {"", {xdg}},
      {"firefox", {{"firefox", URL}, xdg}},
      // Words split on blanks; the address appended when no word has "%s".
      {"  firefox\t--new-tab  ", {{"firefox", "--new-tab", URL}, xdg}},
      // "%s" replaced wherever it occurs (then nothing appended); "%%" is "%".
      {"br --url=%s %s", {{"br", std::string("--url=") + URL, URL}, xdg}},
      {"br 100%% %%s %x", {{"br", "100%", "%s", "%x", URL}, xdg}},
      {"br %", {{"br", "%", URL}, xdg}},
      // Commands in order; empty ones skipped.
      {":a::b %s: :", {{"a", URL}, {"b", URL}, xdg}},
      // A program named by the address is never run.
      {"%s", {xdg}},
      {"%s --flag:firefox", {{"firefox", URL}, xdg}},
      {"./%s %s:x%s", {xdg}},
  };
  const auto openers = browser::desktop_openers(URL, browser::Desktop::Unix);
  for (const auto& c : cases) {
    // Each expected list names xdg-open last, standing for all of the desktop's openers.
    std::vector<Command> expected = c.expected;
    expected.pop_back();
    expected.insert(expected.end(), openers.begin(), openers.end());
    auto commands = browser::browser_commands(c.variable, URL, browser::Desktop::Unix);
    ASSERT_TRUE(commands.has_value()) << commands.error().message().str();
    EXPECT_EQ(*commands, expected) << (c.variable ? *c.variable : "(unset)");
  }
}

// BROWSER lists at most 64 commands: up to that every one is kept (empty entries, which start
// nothing, are not counted); past it the whole variable is refused and nothing is tried.
TEST(BrowserCommandsTest, ListOfMoreCommandsThanTheBoundIsRefusedWhole) {
  auto repeat = [](const std::string& unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
      out += unit;
    return out;
  };
  const struct {
    std::string variable;
    std::optional<size_t> from_browser;  // nullopt: refused
  } cases[] = {
      {repeat("b:", 64), 64},
      {repeat("b:", 64) + repeat(":", 60000), 64},
      {repeat("b:", 65), std::nullopt},
      {repeat("b:", 60000), std::nullopt},
  };
  for (const auto& c : cases) {
    auto commands = browser::browser_commands(c.variable, URL, browser::Desktop::Unix);
    if (c.from_browser) {
      ASSERT_TRUE(commands.has_value()) << commands.error().message().str();
      EXPECT_EQ(commands->size(),
                *c.from_browser + browser::desktop_openers(URL, browser::Desktop::Unix).size());
    } else {
      ASSERT_FALSE(commands.has_value()) << c.variable.size();
      EXPECT_EQ(commands.error().message().str(),
                "Refusing to try more than 64 commands from BROWSER");
    }
  }
}

TEST(BrowserCommandsTest, DesktopOpenersInOrder) {
  using browser::Desktop;
  const std::vector<Command> unix_openers = {{"xdg-open", URL},
                                             {"gio", "open", URL},
                                             {"sensible-browser", URL},
                                             {"x-www-browser", URL},
                                             {"www-browser", URL}};
  EXPECT_EQ(browser::desktop_openers(URL, Desktop::Unix), unix_openers);
  std::vector<Command> wsl = {{"wslview", URL}, {"explorer.exe", URL}};
  wsl.insert(wsl.end(), unix_openers.begin(), unix_openers.end());
  EXPECT_EQ(browser::desktop_openers(URL, Desktop::Wsl), wsl);
  // Windows' shell opens the address itself; BROWSER's commands alone come first.
  EXPECT_EQ(browser::desktop_openers(URL, Desktop::Windows), std::vector<Command>{});
  const std::vector<Command> from_variable = {{"firefox", URL}};
  EXPECT_EQ(browser::browser_commands("firefox", URL, Desktop::Windows), from_variable);
}

// explorer.exe splits its command line at commas and blanks and takes quotes as its own, so an
// address holding them goes only to the other openers.
TEST(BrowserCommandsTest, ExplorerGetsOnlyPlainHttpsAddresses) {
  const struct {
    const char* address;
    bool to_explorer;
  } cases[] = {
      {"https://github.com/owner/repo", true},
      {"https://github.com/o-1/r_2.x~/commit/0123456789abcdef0123456789abcdef01234567", true},
      {"https://github.com/o/a%20b", true},
      {"https://github.com/o/a,b", false},
      {"https://github.com/o/a,/root,C:/Windows", false},
      {"https://github.com/o/a\"b", false},
      {"https://github.com/o/a'b", false},
      {"https://github.com/o/a b", false},
      {"https://github.com/o/a&calc", false},
      {"https://github.com/o/r?x=1", false},
      {"http://github.com/o/r", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"https://", false},
  };
  for (const auto& c : cases) {
    bool found = false;
    for (const Command& command : browser::desktop_openers(c.address, browser::Desktop::Wsl))
      found = found || command.front() == "explorer.exe";
    EXPECT_EQ(found, c.to_explorer) << c.address;
  }
}

}  // namespace
