#include "lib.hpp"

#include <cstdlib>

namespace lib_cli {

// ---- GitHub address ---------------------------------------------------------------------------

err::Result<GitHubRepo> GitHubRepo::discover() {
  return err::fail("not built yet");
}

std::string GitHubRepo::url() const {
  std::string out = "https://";
  out += GITHUB_HOST;
  out += '/';
  out += user;
  out += '/';
  out += name;
  return out;
}

// ---- Error report -----------------------------------------------------------------------------

std::string filtered_backtrace(const err::Error& error) {
  return error.render();
}

void exit_with_error(err::Error error) {
  (void)error;
  std::exit(1);
}

}  // namespace lib_cli
