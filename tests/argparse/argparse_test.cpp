// The parser's own pieces: Jaro similarity, the descriptor the colour rule is asked about, and a
// command other than quarvel's (no about text, no version string). quarvel's command line is in
// args_test.cpp.
#include "argparse/argparse.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"
#include "text/text.hpp"

namespace {

TEST(Jaro, KnownValues) {
  struct Case {
    const char* a;
    const char* b;
    double want;
  };
  const Case cases[] = {
      {"o", "open", 0.75},
      {"o", "commit", 13.0 / 18.0},  // 0.72: below "open", above the 0.7 threshold
      {"MARTHA", "MARHTA", 17.0 / 18.0},
      {"DIXON", "DICKSONX", 23.0 / 30.0},
      {"hlep", "help", 11.0 / 12.0},
      {"foo", "open", 19.0 / 36.0},  // below the threshold: no tip for --foo
      {"xyz", "open", 0.0},
      {"", "", 1.0},
      {"", "open", 0.0},
      {"open", "open", 1.0},
      // Over characters, not bytes: the two-byte é is one character.
      {"\xC3\xA9"
       "a",
       "ea", 2.0 / 3.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(argparse::jaro(c.a, c.b), c.want, 1e-12) << c.a << " / " << c.b;
    EXPECT_NEAR(argparse::jaro(c.b, c.a), c.want, 1e-12) << c.b << " / " << c.a;
  }
}

// The rule itself is term::help_colour (tests/term); the parser asks it about the descriptor
// its text goes to.
TEST(Colour, AsksTheDescriptorWhetherItIsATerminal) {
  support::ScopedEnv env;
  env.unset("NO_COLOR").unset("CLICOLOR_FORCE").unset("CLICOLOR").unset("CI").set("TERM", "xterm");

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int pty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);

  EXPECT_TRUE(argparse::use_colour(pty));
  EXPECT_FALSE(argparse::use_colour(pipe_fds[1]));

  for (int fd : {pty, master, pipe_fds[0], pipe_fds[1]})
    ::close(fd);
}

// A command with no about text, no version string and two groups.
constexpr argparse::Flag FLAGS[] = {
    {"all", 'a', "all", "Everything"},
    {"brief", 'b', "brief-output", "Less"},
    {"secret", 's', "secret", "Hidden", true},
};
constexpr std::string_view FIRST[] = {"all", "secret"};
constexpr std::string_view SECOND[] = {"brief"};
constexpr argparse::Group GROUPS[] = {{"first", FIRST}, {"second", SECOND}};
constexpr argparse::Command TOOL{
    .name = "tool",
    .about = "",
    .version = "",
    .styles = {},
    .flags = FLAGS,
    .groups = GROUPS,
};

std::string text_of(std::vector<const char*> argv) {
  auto r = argparse::parse(TOOL, argv);
  return r.has_value() ? "(accepted)" : r.error().text(true);
}

TEST(OtherCommand, WithoutVersionOrAboutTheScreensShrink) {
  EXPECT_EQ(text_of({"tool", "--help"}),
            "Usage: tool [OPTIONS]\n"
            "\n"
            "Options:\n"
            "  -a, --all           Everything\n"
            "  -b, --brief-output  Less\n"
            "  -h, --help          Print help\n");
  EXPECT_EQ(text_of({"tool", "-V"}),
            "error: unexpected argument '-V' found\n\nUsage: tool [OPTIONS]\n\n"
            "For more information, try '--help'.\n");
  // Flags of both groups, then an unknown long name: each group's token once, in the order
  // first used.
  EXPECT_EQ(text_of({"tool", "-b", "-s", "-a", "--zzz"}),
            "error: unexpected argument '--zzz' found\n\nUsage: tool <--brief-output> "
            "<--all|--secret>\n\nFor more information, try '--help'.\n");

  auto ok = argparse::parse(TOOL, std::vector<const char*>{"tool", "-sb"});
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->flag("secret"));
  EXPECT_TRUE(ok->flag("brief"));
  EXPECT_FALSE(ok->flag("all"));
  EXPECT_FALSE(ok->flag("no-such-id"));
}

using support::utf8;

std::string unexpected(const std::string& shown, const std::string& bin = "tool") {
  return "error: unexpected argument '" + shown + "' found\n\nUsage: " + bin +
         " [OPTIONS]\n\nFor more information, try '--help'.\n";
}

// What was typed is outside text: in every place an argument is echoed, and in the invocation
// name, it is escaped and shortened as other outside text is, so that it can neither move the
// cursor, clear the line, reorder the text nor fill the screen.
TEST(OtherCommand, ArgumentsAreEchoedEscapedAndShortened) {
  const std::string huge(120 << 10, 'z');
  struct Case {
    std::vector<const char*> argv;
    std::string text;
  };
  const Case cases[] = {
      {{"tool", "x\r\x1b[2Kfake"}, unexpected("x\\r\\u{1b}[2Kfake")},
      {{"tool",
        "a\x07\x7f\xc2\x9b"
        "b"},
       unexpected("a\\u{7}\\u{7f}\\u{9b}b")},
      {{"tool", "-a\x1b"}, unexpected("-\\u{1b}")},
      {{"tool", "--\x1b]0;title\x07"}, unexpected("--\\u{1b}]0;title\\u{7}")},
      {{"tool", "--all=\x1b[2J"},
       "error: unexpected value '\\u{1b}[2J' for '--all' found; no more were expected\n\n"
       "Usage: tool --all\n\nFor more information, try '--help'.\n"},
      {{"tool", "o/r\u202e\u2066\U000E0002\ufe0f"},
       unexpected("o/r\\u{202e}\\u{2066}\\u{e0002}\\u{fe0f}")},
      {{"tool", "line\nfeed\ttab"}, unexpected("line\\nfeed\\ttab")},
      {{"tool", huge.c_str()}, unexpected(std::string(256, 'z') + "...")},
      {{"/bin/to\x1b[2Jol", "-x"}, unexpected("-x", "to\\u{1b}[2Jol")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.argv.begin(), c.argv.end()))
                     .substr(0, 80));
    auto r = argparse::parse(TOOL, c.argv);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(true), c.text);
    EXPECT_EQ(r.error().text(false), c.text);
  }
}

// Over every scalar value, as a word and as a long option's name and value: a character the
// shown forms escape never reaches the error text as itself (the command has no styles, so the
// text holds nothing but what the parser wrote).
TEST(OtherCommand, NoEscapedCharacterIsEverEchoedRaw) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || !text::is_shown_escaped(c)) continue;
    const std::string raw = utf8(c);
    for (const std::string& arg : {"w" + raw, "--n" + raw, "--all=" + raw}) {
      auto r = argparse::parse(TOOL, std::vector<const char*>{"tool", arg.c_str()});
      ASSERT_FALSE(r.has_value());
      const std::string shown = r.error().text(true);
      for (size_t pos = 0; pos < shown.size();) {
        char32_t seen = text::decode_utf8(std::string_view(shown).substr(pos)).code_point;
        pos += text::decode_utf8(std::string_view(shown).substr(pos)).length;
        if (seen != '\n' && text::is_shown_escaped(seen)) {
          ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " raw in " << arg;
          return;
        }
      }
    }
  }
}

}  // namespace
