// The two colour rules. They read the environment through the os library, which gives each
// variable's bytes (os::env) or, for the log's rule, only values that are valid UTF-8
// (os::env_unicode).
#include "os/env.hpp"
#include "term/term.hpp"

namespace term {

bool help_colour(bool is_terminal) {
  auto set_non_empty = [](const char* name) {
    auto value = os::env(name);
    return value && !value->empty();
  };
  if (set_non_empty("NO_COLOR")) return false;
  if (set_non_empty("CLICOLOR_FORCE")) return true;
  auto clicolor = os::env("CLICOLOR");
  if (clicolor == "0") return false;
  if (!is_terminal) return false;
  auto term_name = os::env("TERM");
  return (term_name && *term_name != "dumb") || clicolor || os::env("CI");
}

bool log_colour(bool is_terminal) {
  if (auto force = os::env_unicode("CLICOLOR_FORCE"); force && *force != "0") return true;
  if (os::env_unicode("NO_COLOR")) return false;
  auto clicolor = os::env_unicode("CLICOLOR");
  return (!clicolor || *clicolor != "0") && is_terminal;
}

}  // namespace term
