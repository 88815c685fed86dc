// GitHubRepo's discovery with the OpenSSH client files given, for the tests and fuzz targets
// (the program uses GitHubRepo::discover(), which reads the user's and the system's files).
#pragma once

#include "error/error.hpp"
#include "lib_cli/lib.hpp"
#include "ssh/ssh_config.hpp"

namespace lib_cli::detail {

/// GitHubRepo::discover() with the OpenSSH client files that resolve SSH host aliases given.
[[nodiscard]] err::Result<GitHubRepo> discover(const ssh::ConfigFiles& ssh_files);

}  // namespace lib_cli::detail
