// Integers and booleans in the configuration, read as Git reads them: each value of the table is
// asked of git as a boolean (`git config --type=bool`), as a 64-bit integer (`--type=int`), as
// the repository format version of a repository and as its extensions.worktreeConfig, and the
// reader must agree with every answer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "git/config/config_parse.hpp"
#include "git/config/repository_config.hpp"
#include "git/repository.hpp"
#include "support.hpp"

namespace {

using git::detail::IntError;

const std::vector<std::string> VALUES = {
    // decimal, signs and leading white space
    "0", "-0", "7", "+7", "-7", " 12", "\t-3", "\n5", "- 1", "+-1", "-", "+", "",
    // hexadecimal and octal
    "0x1", "0X1F", "-0x10", "0x10", "0x7fffffff", "0x80000000", "-0x7fffffff", "-0x80000000", "010",
    "017777777777", "020000000000", "08", "00x1", "0x", "0xg", "0x1g", "0xag",
    // units
    "1k", "1K", "1m", "1M", "1g", "1G", "2g", "-2g", "2097151k", "2097152k", "-2097151k",
    "-2097152k", "2047m", "2048m", "1kb", "1kk", "1 k", "1 ", "k", "2t",
    // the edges of int and of intmax_t
    "2147483647", "2147483648", "-2147483647", "-2147483648", "9223372036854775807",
    "9223372036854775808", "-9223372036854775808", "-9223372036854775809", "99999999999999999999",
    "99999999999999999999x", "0xffffffffffffffffff",
    // words
    "true", "YES", "off", "2", "one"};

// `text` as the quoted value of a configuration line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// What a value is to git as `type`: its answer on standard output, or the reason of its error.
std::string git_as(support::GitSandbox& sb, const std::string& type, const std::string& value) {
  auto r = sb.try_git(sb.dir().path(), {"-c", "a.b=" + value, "config", "--type=" + type, "a.b"});
  if (r.status == 0) return support::chomp(r.out);
  size_t colon = r.err.rfind(": ");
  return "error" + (colon == std::string::npos ? r.err : support::chomp(r.err.substr(colon)));
}

// The first letter lower-cased: git's messages and ours differ in that alone.
std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// Writes `config` as the repository's own and compares how git and the reader take it: both
// accept it, or both refuse it with the same message. Where git lists names on the lines after
// its message (unknown extensions), the first line is compared.
void expect_same_format_verdict(support::GitSandbox& sb, const std::string& repo,
                                const std::string& config) {
  support::write_file(repo + "/.git/config", config);
  auto r = sb.try_git(repo, {"rev-parse", "--git-dir"});
  std::string theirs;
  if (r.status != 0) {
    ASSERT_TRUE(r.err.starts_with("fatal: ")) << r.err;
    theirs = lower_first(r.err.substr(7, r.err.find('\n') - 7));
  }
  auto format = git::parse_repository_format(config, ".git/config");
  std::string ours = format ? "" : lower_first(format.error().message().str());
  if (theirs.ends_with(':')) {
    EXPECT_TRUE(ours.starts_with(theirs)) << "ours: " << ours << "\ngit:  " << theirs;
  } else {
    EXPECT_EQ(ours, theirs);
  }
}

TEST(ConfigInteger, ReadAsGitReadsIt) {
  support::GitSandbox sb;
  const std::string repo = sb.make_repo("repo");
  for (const std::string& value : VALUES) {
    SCOPED_TRACE("value '" + value + "'");
    const auto number = git::detail::parse_int(value.c_str());
    const auto boolean = git::detail::parse_bool(value.c_str());

    // As a boolean: an integer within int is its truth.
    std::string as_bool = git_as(sb, "bool", value);
    EXPECT_EQ(boolean ? (*boolean ? "true" : "false") : "refused",
              as_bool.starts_with("error") ? "refused" : as_bool);

    // As an integer: git's --type=int reads the same text within int64_t, so where we read a
    // number it gives the same one, where the unit is bad it says so, and where we find the
    // value out of range it either says so or gives a number beyond int.
    std::string as_int = git_as(sb, "int", value);
    if (number) {
      EXPECT_EQ(as_int, std::to_string(*number));
    } else if (number.error() == IntError::InvalidUnit) {
      EXPECT_EQ(as_int, "error: invalid unit");
    } else if (as_int != "error: out of range") {
      long long wide = std::stoll(as_int);
      EXPECT_TRUE(wide > INT_MAX || wide < -INT_MAX) << as_int;
    }

    // As the repository format version; an unknown extension tells version 1 from 0, and a
    // larger version is named in the refusal.
    expect_same_format_verdict(
        sb, repo,
        "[core]\n\trepositoryformatversion = " + quoted(value) + "\n[extensions]\n\tfrob = 1\n");
    // As extensions.worktreeConfig, which Git reads as a boolean.
    expect_same_format_verdict(sb, repo,
                               "[core]\n\trepositoryformatversion = 1\n[extensions]\n"
                               "\tworktreeConfig = " +
                                   quoted(value) + "\n");
  }
}

// extensions.worktreeConfig written as an integer switches the worktree's own file on or off,
// as it does for git.
TEST(ConfigInteger, WorktreeConfigAsAnIntegerTakesEffect) {
  support::GitSandbox sb;
  const std::string repo = sb.make_repo("repo");
  support::write_file(repo + "/.git/config.worktree", "[seen]\n\tworktree = yes\n");
  for (const char* value : {"0x1", "0x0", "010", "1k", "-0"}) {
    SCOPED_TRACE(value);
    support::write_file(repo + "/.git/config",
                        std::string("[core]\n\trepositoryformatversion = 1\n[extensions]\n"
                                    "\tworktreeConfig = ") +
                            value + "\n");
    auto r = sb.try_git(repo, {"config", "--get", "seen.worktree"});
    ASSERT_NE(r.status, 128) << r.err;
    support::ScopedEnv env;
    env.adopt_git_env(sb.env());
    auto opened = git::Repository::discover(repo);
    ASSERT_TRUE(opened.has_value()) << opened.error().render();
    auto seen = opened->config().get("seen", std::nullopt, "worktree");
    EXPECT_EQ(seen.has_value(), r.status == 0);
  }
}

// C23 libraries read "0b" as a binary prefix in base 0, and a Git built on one follows them;
// the reader keeps to the C17 reading that Git has on musl and on older glibc, so a value
// means the same to every build of the tool.
TEST(ConfigInteger, BinaryPrefixIsNoNumber) {
  for (const char* value : {"0b1", "0B1", "-0b10"}) {
    auto number = git::detail::parse_int(value);
    ASSERT_FALSE(number.has_value()) << value;
    EXPECT_EQ(number.error(), IntError::InvalidUnit) << value;
  }
}

}  // namespace
