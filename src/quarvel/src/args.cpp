/*
 * Describes quarvel's command line as constant tables, hands them to the argparse parser and
 * copies the matches into Args. parse_from returns failures to its caller, while parse feeds it
 * the recorded process arguments and ends the process on an error. process::record_arguments must
 * therefore run before parse, as main does.
 */
#include "args.hpp"

#include <utility>

#include "process/process.hpp"
#include "quarvel_version.hpp"  // generated at build time: QUARVEL_VERSION

namespace {

constexpr std::string_view ABOUT = R"(
Generates GitHub URLs for the current repository or current commit.
Automatically discovers the repository from the git remote and outputs the URL
to stdout, or optionally opens it in your browser.
)";

// The first string of each entry is the id that ARGS_MEMBERS and the flag() calls below repeat. An
// id unknown to the parser reads as false, so a misspelt one goes unnoticed. The closing true on
// repo keeps it out of the help screen while it is still accepted.
constexpr argparse::Flag FLAGS[] = {
    {"open", 'o', "open", "Open in browser"},
    {"commit", 'c', "commit", "Output current commit's URL"},
    {"quiet", 'q', "quiet", "Quiet output (warnings and errors only)"},
    {"repo", 'r', "repo", "Old option that does nothing now, exists due to muscle memory", true},
};

constexpr std::string_view ARGS_MEMBERS[] = {"open", "commit", "quiet", "repo"};
constexpr argparse::Group GROUPS[] = {{"Args", ARGS_MEMBERS}};

constexpr term::Style bold(term::Color colour) {
  return {.bold = true, .fg = colour};
}

constexpr argparse::Styles STYLES{.header = bold(term::Color::Green),
                                  .error = bold(term::Color::Red),
                                  .usage = bold(term::Color::Green),
                                  .literal = bold(term::Color::Cyan),
                                  .placeholder = {.fg = term::Color::Cyan},
                                  .valid = bold(term::Color::Green),
                                  .invalid = bold(term::Color::Yellow),
                                  .context = {}};

}  // namespace

std::expected<Args, argparse::Error> Args::parse_from(std::span<const char* const> argv,
                                                      std::string_view version) {
  const argparse::Command command{
      .name = "quarvel",
      .about = ABOUT,
      .version = version,
      .styles = STYLES,
      .flags = FLAGS,
      .groups = GROUPS,
  };
  auto matches = argparse::parse(command, argv);
  if (!matches) return std::unexpected(std::move(matches.error()));
  return Args{
      .open = matches->flag("open"),
      .commit = matches->flag("commit"),
      .quiet = matches->flag("quiet"),
      .repo = matches->flag("repo"),
  };
}

Args Args::parse() {
  auto args = parse_from(process::arguments(), QUARVEL_VERSION);
  // Help and version requests arrive as errors too. The call does not return, so the dereference
  // below is reached only with a value.
  if (!args) std::move(args.error()).exit();
  return *args;
}
