// quarvel's command line: four flags, plus the parser's help and version flags.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "argparse/argparse.hpp"

/// The parsed command line. A field is true exactly when its flag was given.
struct Args {
  bool open = false;    ///< open the address in the browser instead of printing it
  bool commit = false;  ///< the address of HEAD's commit instead of the repository's
  bool quiet = false;   ///< warnings and errors only
  bool repo = false;    ///< accepted and ignored

  /// Parses the process's argument vector (process::arguments()). Returns only on success:
  /// help and version print on standard output and exit 0, usage errors print on standard
  /// error and exit 2.
  [[nodiscard]] static Args parse();

  /// Parses `argv` (the invocation first) without printing or exiting; `version` is the text
  /// of the version line after the command name, trimmed of surrounding white space.
  [[nodiscard]] static std::expected<Args, argparse::Error> parse_from(
      std::span<const char* const> argv, std::string_view version);
};
