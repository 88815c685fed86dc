// The shell completions offer exactly the options of --help, and each shell accepts its file.
// bash is driven through its completion function; zsh and fish, when installed, check their
// file's syntax and fish completes through its own engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

const std::string COMPLETIONS = std::string(QUARVEL_SOURCE_DIR) + "/completions";

// The options of the built binary's help screen, in its order: "-o", "--open", "-c", ...
struct Option {
  std::string short_name;
  std::string long_name;
  std::string help;
  bool operator==(const Option&) const = default;
};

std::vector<Option> help_options() {
  support::Env env;
  env.set("PATH", "/usr/bin:/bin");
  const auto r = support::run({QUARVEL_BINARY, "--help"}, env);
  EXPECT_EQ(r.status, 0);
  std::vector<Option> options;
  const std::regex line(R"(^  (-\w), (--[\w-]+) +(.*)$)");
  for (const std::string& text : support::split_lines(r.out)) {
    std::smatch m;
    if (std::regex_match(text, m, line)) options.push_back({m[1], m[2], m[3]});
  }
  EXPECT_FALSE(options.empty()) << r.out;
  return options;
}

// What bash's completion function offers for the last of `words` (the command line so far).
std::vector<std::string> bash_offers(const std::vector<std::string>& words) {
  support::TempDir home;
  std::string script = "source \"$1\" || exit 1\nCOMP_WORDS=(";
  for (std::size_t i = 0; i < words.size(); ++i)
    script += " \"${" + std::to_string(i + 2) + "}\"";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\nCOMP_LINE=\"${COMP_WORDS[*]}\"\nCOMP_POINT=${#COMP_LINE}\n"
            "\"$(complete -p quarvel | sed -n 's/^complete -F \\([^ ]*\\) quarvel$/\\1/p')\" "
            "quarvel \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::vector<std::string> argv = {
      "bash", "--norc", "--noprofile", "-c", script, "bash", COMPLETIONS + "/quarvel.bash"};
  argv.insert(argv.end(), words.begin(), words.end());
  const auto r = support::run(argv, support::user_env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto offered = support::split_lines(r.out);
  if (offered == std::vector<std::string>{""}) offered.clear();
  return offered;
}

TEST(Completion, BashCompletesTheOptionBeingTyped) {
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  } cases[] = {
      {{"quarvel", "--co"}, {"--commit"}},
      {{"quarvel", "--q"}, {"--quiet"}},
      {{"quarvel", "-o", "--v"}, {"--version"}},
      {{"quarvel", "--"}, {"--open", "--commit", "--quiet", "--help", "--version"}},
      // The hidden --repo is not offered; there is nothing but options to complete.
      {{"quarvel", "--r"}, {}},
      {{"quarvel", "x"}, {}},
      // Each option may be given once: one already given, in either spelling or inside a
      // cluster of letters, is not offered again; the others still are.
      {{"quarvel", "--commit", "--co"}, {}},
      {{"quarvel", "-c", "--"}, {"--open", "--quiet", "--help", "--version"}},
      {{"quarvel", "--commit", "-"},
       {"-o", "--open", "-q", "--quiet", "-h", "--help", "-V", "--version"}},
      {{"quarvel", "-oc", "-"}, {"-q", "--quiet", "-h", "--help", "-V", "--version"}},
      {{"quarvel", "-q", "--open", "-V", ""}, {"-c", "--commit", "-h", "--help"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bash_offers(c.words), c.offered) << c.words.back();
  }
}

TEST(Completion, BashOffersExactlyTheHelpOptions) {
  std::vector<std::string> expected;
  for (const Option& option : help_options()) {
    expected.push_back(option.short_name);
    expected.push_back(option.long_name);
  }
  EXPECT_EQ(bash_offers({"quarvel", ""}), expected);
}

TEST(Completion, ZshAcceptsItsFileAndOffersTheHelpOptions) {
  // The option descriptions of the _arguments call: '(exclusions)'{-o,--open}'[help]'.
  std::vector<Option> specified;
  const std::regex described(R"(\{(-\w),(--[\w-]+)\}['"]\[([^\]]*)\]['"])");
  const std::string file = support::read_file(COMPLETIONS + "/_quarvel");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), described);
       it != std::sregex_iterator(); ++it) {
    specified.push_back({(*it)[1], (*it)[2], (*it)[3]});
  }
  EXPECT_EQ(specified, help_options());
  ASSERT_TRUE(file.starts_with("#compdef quarvel\n"));

  if (!support::installed("zsh"))
    GTEST_SKIP() << "zsh is not installed: its syntax check is skipped";
  support::TempDir home;
  auto r = support::run({"zsh", "-n", COMPLETIONS + "/_quarvel"}, support::user_env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // compinit registers the function for the command named on its #compdef line.
  r = support::run({"zsh", "-fc",
                    "fpath=(\"$1\" $fpath); autoload -Uz compinit; compinit -D -u; "
                    "print -r -- $_comps[quarvel]",
                    "zsh", COMPLETIONS},
                   support::user_env(home));
  EXPECT_EQ(r.out, "_quarvel\n") << r.err;
}

TEST(Completion, FishAcceptsItsFileAndOffersTheHelpOptions) {
  if (!support::installed("fish"))
    GTEST_SKIP() << "fish is not installed: its completion is not checked";
  support::TempDir home;
  const std::string file = COMPLETIONS + "/quarvel.fish";
  auto r = support::run({"fish", "--no-config", "-n", file}, support::user_env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  r = support::run(
      {"fish", "--no-config", "-c",
       "source $argv[1]; complete -C 'quarvel -'; echo; complete -C 'quarvel --co'", file},
      support::user_env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  // Every option in both spellings, each with its help text after a tab (fish orders them its
  // own way), then the one completion of "--co".
  const auto output = support::split_lines(r.out);
  const auto blank = std::find(output.begin(), output.end(), "");
  ASSERT_NE(blank, output.end()) << r.out;
  std::vector<std::string> offered(output.begin(), blank);
  std::vector<std::string> expected;
  for (const Option& option : help_options()) {
    expected.push_back(option.short_name + "\t" + option.help);
    expected.push_back(option.long_name + "\t" + option.help);
  }
  std::sort(offered.begin(), offered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(offered, expected);
  EXPECT_EQ(std::vector<std::string>(blank + 1, output.end()),
            std::vector<std::string>{"--commit\tOutput current commit's URL"});

  // Each option may be given once: after --commit, or -c inside a cluster, neither spelling of
  // it is offered again; the other options still are.
  for (const std::string line : {"quarvel --commit -", "quarvel -oc -", "quarvel -c --"}) {
    r = support::run(
        {"fish", "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", file, line},
        support::user_env(home));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto again = support::split_lines(r.out);
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const std::string& o) {
                              return o.starts_with("-c\t") || o.starts_with("--commit\t");
                            }),
              0)
        << line << ":\n"
        << r.out;
    EXPECT_TRUE(std::find(again.begin(), again.end(),
                          "--quiet\tQuiet output (warnings and errors only)") != again.end())
        << line << ":\n"
        << r.out;
  }
}

}  // namespace
