// A small parser for flag-only commands, with help, version and usage-error rendering.
//
// A command is a name, an about text, a version string, styles, groups and a list of flags:
// no values, no positional arguments, no subcommands. `parse` reads raw byte-string arguments
// left to right and gives either the flags that were present or an `Error`; help and version
// requests come back as errors of their own kind. Every text is rendered with its styles;
// whether the escape sequences are kept is decided per output stream when the text is written.
//
// The command definition is meant to be a constant (`constexpr`): building it costs nothing at
// run time, and parsing allocates only on the paths that end in an `Error`.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "term/term.hpp"

namespace argparse {

/// The styles of the elements of help screens and error messages.
struct Styles {
  term::Style header;       ///< the "Options:" heading
  term::Style error;        ///< the "error:" label
  term::Style usage;        ///< the "Usage:" label
  term::Style literal;      ///< option names, the program name in usage lines, "--help"
  term::Style placeholder;  ///< "[OPTIONS]" and group tokens in usage lines
  term::Style valid;        ///< the "tip:" label and the suggested option
  term::Style invalid;      ///< the offending argument or value
  term::Style context;      ///< context values (flag-only commands show none)
};

/// A flag: optional, takes no value, false unless given, given at most once.
/// Both names are required; `short_name` is an ASCII letter other than 'h' and 'V', and
/// `long_name` (without dashes) is neither "help" nor "version": those belong to the
/// automatic help and version flags.
struct Flag {
  std::string_view id;
  char short_name;
  std::string_view long_name;
  std::string_view help;
  bool hidden = false;  ///< accepted, but not listed in the help screen
};

/// A set of flags that may be given in any combination, none required. Its only visible
/// effect is its token, "<--a|--b>", in the usage line of some errors.
struct Group {
  std::string_view id;
  std::span<const std::string_view> members;  ///< flag ids, in the group's order
};

/// A flag-only command. The automatic flags -h/--help ("Print help") and, when `version` is
/// not empty, -V/--version ("Print version") follow the declared ones.
struct Command {
  std::string_view name;     ///< used in the version line and when no invocation name exists
  std::string_view about;    ///< trimmed of surrounding white space when shown
  std::string_view version;  ///< trimmed of surrounding white space when shown
  Styles styles;
  std::span<const Flag> flags;  ///< at most 62; listed in the help screen in this order
  std::span<const Group> groups;
};

/// The flags given in a successful parse. Refers to its command, which must outlive it.
class Matches {
 public:
  Matches(const Command& command, std::uint64_t given) : command_(&command), given_(given) {}
  /// Whether the flag `id` was given; false for an id the command does not declare.
  bool flag(std::string_view id) const;

 private:
  const Command* command_;
  std::uint64_t given_;
};

enum class ErrorKind {
  DisplayHelp,      ///< -h or --help: the help screen, on standard output, status 0
  DisplayVersion,   ///< -V or --version: the version line, on standard output, status 0
  UnknownArgument,  ///< "unexpected argument '…' found", status 2
  UnexpectedValue,  ///< "unexpected value '…' for '…' found; no more were expected", status 2
  UsedTwice,        ///< "the argument '…' cannot be used multiple times", status 2
};

/// The end of a parse other than success: what to print, where, and with which status.
class Error {
 public:
  Error(ErrorKind kind, std::string styled) : kind_(kind), styled_(std::move(styled)) {}

  ErrorKind kind() const { return kind_; }
  /// 1 (standard output) for help and version, 2 (standard error) for usage errors.
  int fd() const;
  /// 0 for help and version, 2 for usage errors.
  int exit_code() const;
  /// The complete text; without `colour` every escape sequence is removed. The version line
  /// carries no styles either way.
  std::string text(bool colour) const;
  /// Writes the text to `fd()`, coloured when `use_colour(fd())` says so (not asked for the
  /// version line). A failed write is ignored.
  void print() const;
  /// `print()`, then ends the process with `exit_code()`.
  [[noreturn]] void exit() &&;

 private:
  ErrorKind kind_;
  std::string styled_;
};

/// Parses `argv` against `command`. `argv[0]` is the invocation and is not parsed: its final
/// path component, when it has one that is valid UTF-8, is the name shown in usage lines
/// (otherwise `command.name`). The first error, help or version request ends the parse.
/// Arguments and the invocation name appear in the texts as other outside text does
/// (`text::printable` of their bytes read as UTF-8): escaped, and cut after 256 bytes.
[[nodiscard]] std::expected<Matches, Error> parse(const Command& command,
                                                  std::span<const char* const> argv);

/// Whether styled output on descriptor `fd` keeps its colours: term::help_colour, told whether
/// `fd` is a terminal.
bool use_colour(int fd);

/// Jaro similarity of two UTF-8 texts, over characters: 1 for two empty texts, 0 when only
/// one is empty. Invalid bytes count as U+FFFD.
double jaro(std::string_view a, std::string_view b);

}  // namespace argparse
