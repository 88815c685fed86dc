// Support for command-line tools: the GitHub address of the repository around the current
// directory, and the error report that ends a failed run.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"
#include "git/repository.hpp"

namespace lib_cli {

/// The GitHub web host: recognises GitHub remote URLs and starts their addresses.
inline constexpr std::string_view GITHUB_HOST = "github.com";

struct GitHubRepo {
  git::Repository repository;
  std::string user;
  std::string name;
  /// The host of the address: GITHUB_HOST, or a GitHub Enterprise host named by the user's
  /// `quarvel.host` setting (in lower case, with the port of an http(s) remote that names one).
  std::string host = std::string(GITHUB_HOST);

  /// Finds the repository around ".", picks its default remote and splits the remote's GitHub
  /// URL into owner and repository name. A `quarvel.host` value that is no host name is
  /// ignored with a Warn record.
  [[nodiscard]] static err::Result<GitHubRepo> discover();

  /// "https://" host "/" user "/" name.
  std::string url() const;
};

/// Prints `error` through the logger (at Debug level with a condensed backtrace) and ends the
/// process with exit status 1.
[[noreturn]] void exit_with_error(err::Error error);

/// The frames of the error's backtrace that lie in the tool's own sources, condensed; the full
/// diagnostic rendering when no backtrace was captured.
std::string filtered_backtrace(const err::Error& error);

}  // namespace lib_cli
