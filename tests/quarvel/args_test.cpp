// quarvel's own command line: its command definition run through the parser, with exact
// texts. The version string is a fixed one, padded to show that it is trimmed.
#include "args.hpp"

#include <gtest/gtest.h>

#include "quarvel_help.hpp"

#include <string>
#include <vector>

namespace {

constexpr std::string_view VERSION = " 0f3c9a1 [17 Oct 2025 08:05]\n";

const std::string& HELP = support::QUARVEL_HELP;

// SGR spans as the command's styles render them.
std::string green_bold(const std::string& s) {
  // Bold and colour are two separate sequences, closed by one reset. A single merged sequence
  // would look the same on a terminal but fail the byte for byte comparisons below.
  return "\x1b[1m\x1b[32m" + s + "\x1b[0m";
}
std::string cyan_bold(const std::string& s) {
  return "\x1b[1m\x1b[36m" + s + "\x1b[0m";
}
std::string cyan(const std::string& s) {
  return "\x1b[36m" + s + "\x1b[0m";
}

// Takes the full vector, command name included, for the tests that choose that name or leave the
// vector empty. The other tests go through parse_args.
std::expected<Args, argparse::Error> parse(std::vector<const char*> argv) {
  return Args::parse_from(argv, VERSION);
}

// Puts the command name in front of `args`. The vector handed on holds pointers into the strings
// of `args`, which therefore have to live until the parse is over. Each argument ends at its first
// NUL byte, so a case cannot contain one.
std::expected<Args, argparse::Error> parse_args(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"quarvel"};
  for (const auto& a : args)
    argv.push_back(a.c_str());
  return parse(argv);
}

// The usage line when the error comes after an option of this group was given, or when the tip
// names one, as far as unknown long names and attached values go. Repeats, unknown short options
// and stray words show PLAIN even after such an option.
const std::string GROUP = "quarvel <--open|--commit|--quiet|--repo>";
const std::string PLAIN = "quarvel [OPTIONS]";
// U+FFFD, the replacement character, in UTF-8. Error texts show it in place of a byte such as 0xFF
// that is not valid UTF-8.
const std::string FFFD = "\xEF\xBF\xBD";

// The plain text of a usage error.
std::string usage_error(const std::string& message, const std::string& usage,
                        const std::string& tip = "") {
  std::string out = "error: " + message + "\n";
  // The line feed in front of the tip makes the blank line between it and the message. Without a
  // tip, the one that opens the usage part does that job, so there is one blank line either way.
  if (!tip.empty()) out += "\n  tip: a similar argument exists: '" + tip + "'\n";
  return out + "\nUsage: " + usage + "\n\nFor more information, try '--help'.\n";
}

std::string unexpected(const std::string& shown) {
  return "unexpected argument '" + shown + "' found";
}

// Help comes back as an error value, but one that goes to standard output with status 0. Callers
// have to take the stream and the status from the error instead of treating each error as a
// failure.
TEST(ArgsHelp, PlainScreenIsExactAndSameForShortAndLong) {
  for (const char* flag : {"-h", "--help"}) {
    auto r = parse({"quarvel", flag});
    ASSERT_FALSE(r.has_value()) << flag;
    EXPECT_EQ(r.error().kind(), argparse::ErrorKind::DisplayHelp);
    EXPECT_EQ(r.error().fd(), 1);
    EXPECT_EQ(r.error().exit_code(), 0);
    EXPECT_EQ(r.error().text(false), HELP) << flag;
  }
  // Here the coloured screens are only compared with each other; the next test checks the exact
  // bytes of one of them.
  EXPECT_EQ(parse({"quarvel", "-h"}).error().text(true),
            parse({"quarvel", "--help"}).error().text(true));
}

TEST(ArgsHelp, ColouredScreenIsExact) {
  // `pad` is written out by hand and stands outside the colour codes. Long name and padding always
  // add up to 11 columns, for example 6 + 5 for --open and 9 + 2 for --version, so the
  // descriptions line up.
  auto option = [](const char* s, const char* l, const char* pad, const char* help) {
    return std::string("  ") + cyan_bold(s) + ", " + cyan_bold(l) + pad + help + "\n";
  };
  // -r and --repo are accepted by the parser but have no line here, so a change that lists them on
  // the help screen fails this test.
  const std::string expected =
      "Generates GitHub URLs for the current repository or current commit.\n"
      "Automatically discovers the repository from the git remote and outputs the URL\n"
      "to stdout, or optionally opens it in your browser.\n"
      "\n" +
      green_bold("Usage:") + " " + cyan_bold("quarvel") + " " + cyan("[OPTIONS]") + "\n\n" +
      green_bold("Options:") + "\n" + option("-o", "--open", "     ", "Open in browser") +
      option("-c", "--commit", "   ", "Output current commit's URL") +
      option("-q", "--quiet", "    ", "Quiet output (warnings and errors only)") +
      option("-h", "--help", "     ", "Print help") +
      option("-V", "--version", "  ", "Print version");
  EXPECT_EQ(parse({"quarvel", "--help"}).error().text(true), expected);
}

TEST(ArgsVersion, LineUsesCommandNameAndTrimmedVersion) {
  for (const char* flag : {"-V", "--version"}) {
    // The version line keeps the name quarvel although the command was started under another one;
    // usage lines do follow the name it was started with. The text is asked for in colour and
    // still holds no escape sequences.
    auto r = parse({"/usr/bin/other-name", flag});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), argparse::ErrorKind::DisplayVersion);
    EXPECT_EQ(r.error().fd(), 1);
    EXPECT_EQ(r.error().exit_code(), 0);
    EXPECT_EQ(r.error().text(true), "quarvel 0f3c9a1 [17 Oct 2025 08:05]\n");
  }
}

// Arguments without the command name, and the flags they must give. Members that a row leaves out
// of `want` keep the defaults of Args.
struct Accepted {
  std::vector<std::string> args;
  Args want;
};

TEST(ArgsParse, AcceptedVectors) {
  // A lone "--" is accepted, since nothing follows it. The row for "-ocqr" fills Args by position,
  // which works in any member order because all four values are true.
  const Accepted cases[] = {
      {{}, {}},
      {{"--"}, {}},
      {{"-oc"}, {.open = true, .commit = true}},
      {{"-co"}, {.open = true, .commit = true}},
      {{"--open", "--commit"}, {.open = true, .commit = true}},
      {{"-o", "--commit"}, {.open = true, .commit = true}},
      {{"-ocqr"}, {true, true, true, true}},
      {{"--quiet"}, {.quiet = true}},
      {{"-r"}, {.repo = true}},
      {{"--repo"}, {.repo = true}},
      {{"-q", "--"}, {.quiet = true}},
  };
  for (const auto& c : cases) {
    auto r = parse_args(c.args);
    std::string label = ::testing::PrintToString(c.args);
    // The error is read only when the assertion fails, that is, when `r` does hold one; GoogleTest
    // does not evaluate the streamed message otherwise.
    ASSERT_TRUE(r.has_value()) << label << "\n" << r.error().text(false);
    EXPECT_EQ(r->open, c.want.open) << label;
    EXPECT_EQ(r->commit, c.want.commit) << label;
    EXPECT_EQ(r->quiet, c.want.quiet) << label;
    EXPECT_EQ(r->repo, c.want.repo) << label;
  }
}

// Arguments without the command name, and the complete plain text of the error. The stream and the
// status are the same for all rows, so the loop checks them.
struct Rejected {
  std::vector<std::string> args;
  std::string stderr_text;
};

TEST(ArgsParse, UsageErrorsHaveExactTextOnStandardErrorWithStatusTwo) {
  const std::string twice_open = "the argument '--open' cannot be used multiple times";
  // In a cluster the characters are taken one at a time: in "-o=1" the `o` is accepted and `=` is
  // then looked up as an option, so the text shows "-=". The literal "-o\xff" is split before "ab"
  // because a hex escape would otherwise swallow those two letters as digits. Long names are
  // compared with case: "--OPEN" gets no tip, while even "--o" gets one.
  const Rejected cases[] = {
      // Repeats, in every form.
      {{"-o", "-o"}, usage_error(twice_open, PLAIN)},
      {{"-oo"}, usage_error(twice_open, PLAIN)},
      {{"-o", "--open"}, usage_error(twice_open, PLAIN)},
      {{"--open", "-o"}, usage_error(twice_open, PLAIN)},
      {{"-c", "-qc"}, usage_error("the argument '--commit' cannot be used multiple times", PLAIN)},
      {{"-r", "-r"}, usage_error("the argument '--repo' cannot be used multiple times", PLAIN)},
      // Attached values: the flag that got the value is listed, unless its group is.
      {{"--open=yes"},
       usage_error("unexpected value 'yes' for '--open' found; no more were expected",
                   "quarvel --open")},
      {{"--open="},
       usage_error("unexpected value '' for '--open' found; no more were expected",
                   "quarvel --open")},
      {{"--repo=1"},
       usage_error("unexpected value '1' for '--repo' found; no more were expected",
                   "quarvel --repo")},
      {{"-c", "--open=1"},
       usage_error("unexpected value '1' for '--open' found; no more were expected", GROUP)},
      {{"--help=x"},
       usage_error("unexpected value 'x' for '--help' found; no more were expected",
                   "quarvel --help")},
      {{"--open=\xff"},
       usage_error("unexpected value '" + FFFD + "' for '--open' found; no more were expected",
                   "quarvel --open")},
      // Short clusters stop at the first unknown character.
      {{"-o=1"}, usage_error(unexpected("-="), PLAIN)},
      {{"-x"}, usage_error(unexpected("-x"), PLAIN)},
      {{"-ox"}, usage_error(unexpected("-x"), PLAIN)},
      {{"-O"}, usage_error(unexpected("-O"), PLAIN)},
      {{"-o\xC3\xA9"}, usage_error(unexpected("-\xC3\xA9"), PLAIN)},
      {{"-o\xff"
        "ab"},
       usage_error(unexpected("-" + FFFD + "ab"), PLAIN)},
      // Words, a lone dash, the empty argument, anything after "--".
      {{"word"}, usage_error(unexpected("word"), PLAIN)},
      {{"-o", "word"}, usage_error(unexpected("word"), PLAIN)},
      {{"-"}, usage_error(unexpected("-"), PLAIN)},
      {{""}, usage_error(unexpected(""), PLAIN)},
      {{"--", "-o"}, usage_error(unexpected("-o"), PLAIN)},
      {{"--", "--"}, usage_error(unexpected("--"), PLAIN)},
      {{"caf\xff"}, usage_error(unexpected("caf" + FFFD), PLAIN)},
      // Unknown long names: the usage lists what was used, and the tip's option.
      {{"--foo"}, usage_error(unexpected("--foo"), PLAIN)},
      {{"--foo=bar"}, usage_error(unexpected("--foo"), PLAIN)},
      {{"-c", "--foo"}, usage_error(unexpected("--foo"), GROUP)},
      {{"-r", "--foo"}, usage_error(unexpected("--foo"), GROUP)},
      {{"--OPEN"}, usage_error(unexpected("--OPEN"), PLAIN)},
      {{"--ope"}, usage_error(unexpected("--ope"), GROUP, "--open")},
      {{"--op"}, usage_error(unexpected("--op"), GROUP, "--open")},
      {{"--comit"}, usage_error(unexpected("--comit"), GROUP, "--commit")},
      {{"--o"}, usage_error(unexpected("--o"), GROUP, "--open")},
      {{"--rep"}, usage_error(unexpected("--rep"), GROUP, "--repo")},
      // "repo" and "help" tie at 0.75: the later name wins.
      {{"--e"}, usage_error(unexpected("--e"), "quarvel --help", "--help")},
      {{"--hlep"}, usage_error(unexpected("--hlep"), "quarvel --help", "--help")},
      {{"-o", "--hlep"},
       usage_error(unexpected("--hlep"), "quarvel --help <--open|--commit|--quiet|--repo>",
                   "--help")},
      {{"--versio=1"}, usage_error(unexpected("--versio"), "quarvel --version", "--version")},
      {{"--\xff"}, usage_error(unexpected("--" + FFFD), PLAIN)},
      // The first error wins; nothing after it is looked at.
      {{"--foo", "-h"}, usage_error(unexpected("--foo"), PLAIN)},
      {{"-x", "--ope"}, usage_error(unexpected("-x"), PLAIN)},
  };
  for (const auto& c : cases) {
    auto r = parse_args(c.args);
    // The label prints the whole argument list, because many rows share the same expected text and
    // a failure could not be told apart without it.
    std::string label = ::testing::PrintToString(c.args);
    ASSERT_FALSE(r.has_value()) << label;
    EXPECT_EQ(r.error().fd(), 2) << label;
    EXPECT_EQ(r.error().exit_code(), 2) << label;
    EXPECT_EQ(r.error().text(false), c.stderr_text) << label;
  }
}

// Arguments are handled from left to right, and the first one that ends the parse decides the
// result. In "-hx" the unknown `x` is never reached, and in "--help -V" the version is not.
TEST(ArgsParse, HelpOrVersionEndsTheParseAtOnce) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"-h", "--foo"}, {"-o", "-h"}, {"-oh"}, {"-o", "-o", "-h"}, {"-hx"}, {"--help", "-V"}}) {
    auto r = parse_args(args);
    std::string label = ::testing::PrintToString(args);
    ASSERT_FALSE(r.has_value()) << label;
    // The one row in which another error comes first: the second -o is refused before -h is
    // reached, so the result is the repeat and not the help screen.
    if (args == std::vector<std::string>{"-o", "-o", "-h"}) {
      EXPECT_EQ(r.error().kind(), argparse::ErrorKind::UsedTwice) << label;
    } else {
      EXPECT_EQ(r.error().text(false), HELP) << label;
    }
  }
  // The same rule with the two letters in one cluster: V stands first, so the version wins over
  // the help.
  auto version = parse_args({"-Vh"});
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().kind(), argparse::ErrorKind::DisplayVersion);
}

// The plain texts are covered row by row above. This checks where each colour starts and stops, in
// an error with a tip and in one about an attached value.
TEST(ArgsParse, ColouredSuggestionErrorIsExact) {
  auto r = parse_args({"--ope"});
  ASSERT_FALSE(r.has_value());
  // Yellow marks what the user typed, green the tip and the headings, cyan the command and its
  // usage. The quotes around a coloured word stay outside its escape codes.
  EXPECT_EQ(r.error().text(true),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[1m\x1b[33m--ope\x1b[0m' "
            "found\n\n  " +
                green_bold("tip:") + " a similar argument exists: '" + green_bold("--open") +
                "'\n\n" + green_bold("Usage:") + " " + cyan_bold("quarvel") + " " +
                cyan("<--open|--commit|--quiet|--repo>") + "\n\nFor more information, try '" +
                cyan_bold("--help") + "'.\n");
  // Here only the value 1 is yellow. The option it was attached to is a known one, so it is shown
  // in cyan like the other valid names.
  auto value = parse_args({"-c", "--open=1"});
  EXPECT_EQ(value.error().text(true),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected value '\x1b[1m\x1b[33m1\x1b[0m' for '" +
                cyan_bold("--open") + "' found; no more were expected\n\n" + green_bold("Usage:") +
                " " + cyan_bold("quarvel") + " " + cyan("<--open|--commit|--quiet|--repo>") +
                "\n\nFor more information, try '" + cyan_bold("--help") + "'.\n");
}

TEST(ArgsParse, InvocationNameIsTheFinalComponentWhenValidUtf8) {
  struct Case {
    std::string argv0;
    std::string shown;
  };
  // A trailing slash or "/." is skipped, so "./bin/qv/" still gives qv. An argv[0] without a final
  // name, such as "/" or "bin/..", falls back to quarvel. Invalid UTF-8 matters only in the last
  // component: "/opt\xff/qv" is shown as qv, while "/opt/qv\xff" falls back.
  const Case cases[] = {
      {"quarvel", "quarvel"},
      {"/usr/local/bin/qv", "qv"},
      {"./bin/qv/", "qv"},
      {"bin/qv/.", "qv"},
      {"/opt/caf\xC3\xA9", "caf\xC3\xA9"},
      {"/opt/qv\xff", "quarvel"},
      {"/opt\xff/qv", "qv"},
      {"", "quarvel"},
      {"/", "quarvel"},
      {".", "quarvel"},
      {"bin/..", "quarvel"},
  };
  for (const auto& c : cases) {
    auto r = parse({c.argv0.c_str(), "--foo"});
    ASSERT_FALSE(r.has_value()) << c.argv0;
    EXPECT_EQ(r.error().text(false), usage_error(unexpected("--foo"), c.shown + " [OPTIONS]"))
        << c.argv0;
  }
  // A vector without even a command name parses like a command line without options.
  EXPECT_TRUE(parse({}).has_value());
  // Both searches must give the same offset, so the text in front of the usage line keeps its
  // length whatever the command is called.
  EXPECT_EQ(parse({"/x/qv", "-h"}).error().text(false).find("Usage: qv [OPTIONS]\n"),
            HELP.find("Usage: "));
}

}  // namespace
