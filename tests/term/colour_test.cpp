// The two colour rules, each with its table: the variables set (nullopt: unset) and whether
// the output is a terminal, against the decision. The rows follow each rule's order, so that a
// rule checked out of turn fails a row. (POSIX only: the rows set the process environment with
// the test support's ScopedEnv, and some hold bytes that are not UTF-8.)
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "support.hpp"
#include "term/term.hpp"

namespace {

using std::nullopt;

// The variables either rule reads.
struct Vars {
  std::optional<std::string> no_color, force, clicolor, term, ci;
};

struct Row {
  const char* name;
  Vars vars;
  bool terminal;
  bool want;
};

void set_environment(support::ScopedEnv& env, const Vars& vars) {
  auto put = [&](const char* name, const std::optional<std::string>& value) {
    if (value) {
      env.set(name, *value);
    } else {
      env.unset(name);
    }
  };
  put("NO_COLOR", vars.no_color);
  put("CLICOLOR_FORCE", vars.force);
  put("CLICOLOR", vars.clicolor);
  put("TERM", vars.term);
  put("CI", vars.ci);
}

template <size_t N, class Rule>
void check_rows(const Row (&rows)[N], Rule rule) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::ScopedEnv env;
    set_environment(env, row.vars);
    EXPECT_EQ(rule(row.terminal), row.want);
  }
}

TEST(HelpColour, FirstApplicableRuleDecides) {
  const Row rows[] = {
      // 1. NO_COLOR set and not empty: off, even when forced on a terminal.
      {"NO_COLOR vetoes force", {"1", "1", nullopt, "xterm", nullopt}, true, false},
      {"NO_COLOR=0 vetoes too", {"0", nullopt, nullopt, "xterm", nullopt}, true, false},
      {"NO_COLOR not UTF-8 vetoes", {"\xff", nullopt, nullopt, "xterm", nullopt}, true, false},
      // 2. CLICOLOR_FORCE set and not empty, "0" included: on without a terminal.
      {"empty NO_COLOR does not veto", {"", "1", nullopt, nullopt, nullopt}, false, true},
      {"CLICOLOR_FORCE=0 forces, over CLICOLOR=0",
       {nullopt, "0", "0", nullopt, nullopt},
       false,
       true},
      {"empty CLICOLOR_FORCE does not force",
       {nullopt, "", nullopt, nullopt, nullopt},
       false,
       false},
      // 3. CLICOLOR "0": off on a terminal.
      {"CLICOLOR=0", {nullopt, nullopt, "0", "xterm", "1"}, true, false},
      // 4. Not a terminal: off.
      {"pipe", {nullopt, nullopt, "1", "xterm", "1"}, false, false},
      // 5. A usable TERM, CLICOLOR other than "0", or CI in any form: on.
      {"TERM", {nullopt, nullopt, nullopt, "xterm-256color", nullopt}, true, true},
      {"empty TERM", {nullopt, nullopt, nullopt, "", nullopt}, true, true},
      {"CLICOLOR=1 over a dumb TERM", {nullopt, nullopt, "1", "dumb", nullopt}, true, true},
      {"empty CLICOLOR", {nullopt, nullopt, "", nullopt, nullopt}, true, true},
      {"empty CI", {nullopt, nullopt, nullopt, "dumb", ""}, true, true},
      // 6. Otherwise off.
      {"dumb TERM", {nullopt, nullopt, nullopt, "dumb", nullopt}, true, false},
      {"nothing set", {nullopt, nullopt, nullopt, nullopt, nullopt}, true, false},
  };
  check_rows(rows, term::help_colour);
}

TEST(LogColour, ForceThenNoColorThenClicolorAndTheTerminal) {
  const Row rows[] = {
      // 1. CLICOLOR_FORCE set to anything but "0": on, without a terminal and over NO_COLOR.
      {"force on a pipe", {nullopt, "1", nullopt, nullopt, nullopt}, false, true},
      {"empty force", {nullopt, "", nullopt, nullopt, nullopt}, false, true},
      {"force over NO_COLOR", {"1", "1", nullopt, nullopt, nullopt}, true, true},
      {"force over CLICOLOR=0", {nullopt, "1", "0", nullopt, nullopt}, false, true},
      {"CLICOLOR_FORCE=0 does not force", {nullopt, "0", nullopt, nullopt, nullopt}, false, false},
      {"force not UTF-8 counts as unset",
       {nullopt, "\xff", nullopt, nullopt, nullopt},
       false,
       false},
      // 2. NO_COLOR set, whatever its value: off.
      {"NO_COLOR=0", {"0", nullopt, nullopt, nullopt, nullopt}, true, false},
      {"empty NO_COLOR", {"", nullopt, nullopt, nullopt, nullopt}, true, false},
      {"NO_COLOR after CLICOLOR_FORCE=0", {"1", "0", nullopt, nullopt, nullopt}, true, false},
      {"NO_COLOR not UTF-8 counts as unset",
       {"\xff", nullopt, nullopt, nullopt, nullopt},
       true,
       true},
      // 3. CLICOLOR not "0" and a terminal: on; TERM and CI play no part.
      {"terminal", {nullopt, nullopt, nullopt, nullopt, nullopt}, true, true},
      {"terminal, dumb TERM", {nullopt, nullopt, nullopt, "dumb", nullopt}, true, true},
      {"terminal, CLICOLOR=1", {nullopt, nullopt, "1", nullopt, nullopt}, true, true},
      {"terminal, CLICOLOR=0", {nullopt, nullopt, "0", nullopt, nullopt}, true, false},
      {"terminal, CLICOLOR=0 not UTF-8 after it",
       {nullopt, nullopt, "0\xff", nullopt, nullopt},
       true,
       true},
      {"pipe", {nullopt, nullopt, nullopt, "xterm", nullopt}, false, false},
      {"pipe, CLICOLOR=1 and CI", {nullopt, nullopt, "1", "xterm", "1"}, false, false},
  };
  check_rows(rows, term::log_colour);
}

}  // namespace
