// How the BROWSER variable becomes the list of commands to try.
#include "browser/commands.hpp"

#include <gtest/gtest.h>

namespace {

using browser::Command;

constexpr const char* URL = "https://h/a";

struct Case {
  std::optional<std::string> variable;
  std::vector<Command> expected;
};

TEST(BrowserCommandsTest, SplitsSubstitutesAndEndsWithXdgOpen) {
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
  for (const auto& c : cases) {
    EXPECT_EQ(browser::browser_commands(c.variable, URL), c.expected)
        << (c.variable ? *c.variable : "(unset)");
  }
}

}  // namespace
