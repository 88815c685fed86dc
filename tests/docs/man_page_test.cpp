// The manual page: it renders without a single warning under the formatters that ship it, it
// documents exactly the options that --help lists, and its DIAGNOSTICS explain the same
// messages, in the same order, as the README's troubleshooting table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel_help.hpp"
#include "support.hpp"

namespace {

const std::string MAN_PAGE = std::string(QUARVEL_SOURCE_DIR) + "/docs/quarvel.1";
const std::string README = std::string(QUARVEL_SOURCE_DIR) + "/README.md";

// A page with a list that is never closed: every checker must complain about it.
constexpr const char* BROKEN_PAGE =
    ".Dd December 15, 2026\n.Dt BROKEN 1\n.Os\n.Sh NAME\n.Nm broken\n.Nd a page\n"
    ".Sh DESCRIPTION\n.Bl -tag -width Ds\n.It Fl a\nword\n";

struct Checker {
  const char* program;
  std::vector<std::string> args;  // the page's path follows
};

const Checker CHECKERS[] = {
    {"groff", {"-ww", "-z", "-mandoc"}},
    {"mandoc", {"-T", "lint", "-W", "warning"}},
};

bool on_path(const std::string& program) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The checker's complaints about `page`: its output and a non-zero status; empty when clean.
std::string complaints(const Checker& checker, const std::string& page) {
  std::vector<std::string> argv = {checker.program};
  argv.insert(argv.end(), checker.args.begin(), checker.args.end());
  argv.push_back(page);
  support::Env env;
  env.set("PATH", "/usr/local/bin:/usr/bin:/bin").set("LC_ALL", "C.UTF-8");
  const auto r = support::run(argv, env);
  std::string out = r.out + r.err;
  if (r.status != 0) out += "(exit status " + std::to_string(r.status) + ")";
  return out;
}

TEST(ManPage, RendersWithoutWarnings) {
  support::TempDir dir;
  support::write_file(dir / "broken.1", BROKEN_PAGE);
  int checked = 0;
  for (const Checker& checker : CHECKERS) {
    if (!on_path(checker.program)) {
      std::cout << "skipped: " << checker.program << " is not installed\n";
      continue;
    }
    ++checked;
    EXPECT_EQ(complaints(checker, MAN_PAGE), "") << checker.program;
    EXPECT_NE(complaints(checker, dir / "broken.1"), "") << checker.program;
  }
  if (checked == 0) GTEST_SKIP() << "neither groff nor mandoc is installed";
}

// The letter and the long name of each option line of a help screen: ("o", "open").
std::set<std::pair<std::string, std::string>> help_options(const std::string& help) {
  std::set<std::pair<std::string, std::string>> options;
  const std::regex line(R"(^  -(\w), --([\w-]+)  )");
  std::istringstream in(help);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line)) options.emplace(m[1], m[2]);
  }
  return options;
}

TEST(ManPage, DescribesEachOptionOfTheHelpScreen) {
  const auto expected = help_options(support::QUARVEL_HELP);
  ASSERT_FALSE(expected.empty());
  std::set<std::pair<std::string, std::string>> described;
  const std::regex item(R"(^\.It Fl (\w) , Fl -([\w-]+)$)");
  std::istringstream in(support::read_file(MAN_PAGE));
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_match(text, m, item)) described.emplace(m[1], m[2]);
  }
  EXPECT_EQ(described, expected);
}

// The part of `text` from the line `heading` to the next line that starts with `next`.
std::string section(const std::string& text, const std::string& heading, const std::string& next) {
  const std::size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const std::size_t end = text.find("\n" + next, start + heading.size() + 2);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The messages of the README's troubleshooting table: the `quoted` texts of each row's first
// cell.
std::vector<std::string> readme_messages(const std::string& readme) {
  std::vector<std::string> messages;
  std::istringstream in(section(readme, "## Troubleshooting", "## "));
  const std::regex quoted("`([^`]+)`");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| `")) continue;
    const std::string cell = line.substr(2, line.find(" | ", 2) - 2);
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted);
         it != std::sregex_iterator(); ++it) {
      messages.push_back((*it)[1]);
    }
  }
  return messages;
}

// The messages of the manual page's DIAGNOSTICS: the Do "..." Dc heads of its list items, with
// the escapes of apostrophe, double quote and backslash undone.
std::vector<std::string> man_messages(const std::string& page) {
  std::vector<std::string> messages;
  std::istringstream in(section(page, ".Sh DIAGNOSTICS", ".Sh "));
  const std::regex quoted(R"re(Do "([^"]*)" Dc)re");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(".It ")) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted);
         it != std::sregex_iterator(); ++it) {
      std::string message = (*it)[1];
      message = std::regex_replace(message, std::regex(R"(\\\(aq)"), "'");
      message = std::regex_replace(message, std::regex(R"(\\\(dq)"), "\"");
      message = std::regex_replace(message, std::regex(R"(\\e)"), "\\");
      messages.push_back(message);
    }
  }
  return messages;
}

// The string literals of the program's sources (src/), escapes of quote, backslash and line feed
// undone, each ended by a character no message holds. The quotation marks that the message API
// sets around outside text (text::Quotes::Single and ::Double in the sources) count as literals
// of their own: the program says them as it says its literals.
std::string source_literals() {
  std::string corpus;
  const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/src")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".hpp") continue;
    const std::string code = support::read_file(entry.path());
    for (auto it = std::sregex_iterator(code.begin(), code.end(), literal);
         it != std::sregex_iterator(); ++it) {
      std::string text = (*it)[1];
      text = std::regex_replace(text, std::regex(R"(\\(["\\]))"), "$1");
      corpus += text + '\x01';
    }
    if (code.find("Quotes::Single") != std::string::npos) corpus += "'\x01";
    if (code.find("Quotes::Double") != std::string::npos) corpus += "\"\x01";
  }
  return corpus;
}

// Whether the program can say `fragment`: it lies inside one literal of the sources, or is made
// of whole literals and numbers, where the first may be the end of a literal and the last the
// start of one (messages are assembled from literals and constants around the varying parts).
bool said_by_sources(const std::string& corpus, std::string_view fragment) {
  const std::string text(fragment);
  if (corpus.find(text) != std::string::npos) return true;
  auto found = [&](const std::string& piece, bool at_start, bool at_end) {
    return corpus.find((at_start ? "" : "\x01") + piece + (at_end ? "" : "\x01")) !=
               std::string::npos ||
           (!at_start && corpus.starts_with(piece + (at_end ? "" : "\x01")));
  };
  std::vector<bool> reached(text.size() + 1, false);
  reached[0] = true;
  for (size_t from = 0; from < text.size(); ++from) {
    if (!reached[from]) continue;
    size_t digits = from;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
      reached[++digits] = true;
    for (size_t to = from + 1; to <= text.size(); ++to) {
      const std::string piece = text.substr(from, to - from);
      if (found(piece, from == 0, to == text.size())) reached[to] = true;
    }
  }
  return reached.back();
}

// The words that stand for the varying part of a documented message; other upper-case words
// (HEAD, BROWSER, CFURL, A) are the message's own.
const std::set<std::string> PLACEHOLDERS = {
    "ARG",     "DETAIL",   "DIR",    "FILE",  "FORMAT", "ID",    "KIND",
    "LIST",    "N",        "NAME",   "NAMES", "OPTION", "OWNER", "PATH",
    "PROGRAM", "PROGRAMS", "REASON", "REF",   "STEP",   "URL",   "VALUE"};

// The parts of a documented message between its placeholders.
std::vector<std::string> fixed_parts(const std::string& message) {
  std::vector<std::string> parts(1);
  const std::regex word(R"(\b[A-Z][A-Z0-9_]*\b)");
  size_t at = 0;
  for (auto it = std::sregex_iterator(message.begin(), message.end(), word);
       it != std::sregex_iterator(); ++it) {
    if (!PLACEHOLDERS.contains(it->str())) continue;
    parts.back() += message.substr(at, it->position() - at);
    parts.emplace_back();
    at = it->position() + it->length();
  }
  parts.back() += message.substr(at);
  return parts;
}

TEST(ManPage, EveryDocumentedMessageIsOneTheProgramCanSay) {
  const std::string corpus = source_literals();
  const auto documented = readme_messages(support::read_file(README));
  ASSERT_GT(documented.size(), 10u);
  for (const auto& message : documented) {
    for (const auto& part : fixed_parts(message)) {
      if (part.size() < 3) continue;  // quotes and separators around a placeholder
      EXPECT_TRUE(said_by_sources(corpus, part)) << "'" << part << "' of: " << message;
    }
  }
  // The check itself: a message that no source says is caught.
  EXPECT_FALSE(said_by_sources(corpus, "Could not find a git repository named after a turtle"));
}

TEST(ManPage, DiagnosticsExplainTheMessagesOfTheReadmeTroubleshooting) {
  const auto in_readme = readme_messages(support::read_file(README));
  const auto in_man = man_messages(support::read_file(MAN_PAGE));
  ASSERT_GT(in_readme.size(), 10u);
  EXPECT_EQ(in_man, in_readme);
  // Both name the message a newcomer meets first in a clone of a local repository.
  EXPECT_NE(std::find(in_readme.begin(), in_readme.end(), "No host found in remote URL"),
            in_readme.end());
}

}  // namespace
