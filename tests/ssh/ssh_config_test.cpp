#include <glob.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ssh/patterns.hpp"
#include "ssh/resolver.hpp"
#include "ssh/ssh_config.hpp"
#include "ssh/trust.hpp"
#include "support.hpp"

namespace {

using std::nullopt;

/// A file beside the configuration, relative to the sandbox's home.
struct SideFile {
  std::string path;
  std::string content;
  mode_t mode = 0644;
};

/// A home directory with ~/.ssh, and what `ssh -G` and our reader make of a configuration in it.
class SshSandbox {
 public:
  SshSandbox() {
    std::filesystem::create_directories(home() + "/.ssh");
    std::filesystem::create_directories(dir_ / "etc");
  }
  std::string home() const { return dir_ / "home"; }
  std::string config() const { return home() + "/.ssh/config"; }

  /// Writes the user file and the side files; "@H@" in any text stands for the home directory.
  void write(const std::string& config_text, const std::vector<SideFile>& side = {}) {
    support::write_file(config(), expand(config_text));
    for (const auto& f : side) {
      std::string path = home() + "/" + f.path;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      support::write_file(path, expand(f.content));
      ::chmod(path.c_str(), f.mode);
    }
  }

  /// `ssh -G -F <config> <host>`: the hostname line, nullopt when ssh refuses the configuration.
  /// -F replaces both the user's and the system's files, and ssh finds `~` through HOME.
  std::optional<std::string> ssh_hostname(const std::string& host) const {
    support::Env env;
    env.set("PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")
        .set("HOME", home());
    auto r = support::run({"ssh", "-G", "-F", config(), host}, env);
    if (r.status != 0) return nullopt;
    size_t at = r.out.starts_with("hostname ") ? 0 : r.out.find("\nhostname ");
    if (at == std::string::npos) return "(no hostname line)";
    if (at != 0) ++at;
    size_t end = r.out.find('\n', at);
    return r.out.substr(at + 9, end - at - 9);
  }

  /// Our reader with the same file as the user's file and no system file.
  std::optional<std::string> ours(const std::string& host) const {
    ssh::ConfigFiles files;
    files.home = home();
    files.user_file = config();
    files.system_dir = dir_ / "etc";
    return ssh::resolve_hostname(host, files);
  }

 private:
  std::string expand(std::string text) const {
    for (size_t at; (at = text.find("@H@")) != std::string::npos;)
      text.replace(at, 3, home());
    return text;
  }
  support::TempDir dir_;
};

struct OracleCase {
  std::string label;
  std::string config;
  std::vector<std::string> hosts;
  std::vector<SideFile> side = {};
};

// `depth` files, each including the next; the last sets the HostName.
std::vector<SideFile> include_chain(int depth) {
  std::vector<SideFile> files;
  for (int i = 1; i <= depth; ++i) {
    std::string next = "@H@/chain/" + std::to_string(i + 1);
    files.push_back({"chain/" + std::to_string(i),
                     i < depth ? "Include " + next + "\n" : "HostName deep.example\n"});
  }
  return files;
}

TEST(SshConfig, HostNameAgreesWithSsh) {
  const OracleCase cases[] = {
      {"alias", "Host work\n  HostName github.com\n", {"work", "other"}},
      {"first value wins",
       "Host work\n HostName first.example\nHost work\n HostName second.example\n",
       {"work"}},
      {"specific before the default",
       "Host work\n HostName github.com\nHost *\n HostName fallback.example\n",
       {"work", "other"}},
      {"default before specific",
       "Host *\n HostName %h.example\nHost work\n HostName x\n",
       {"work"}},
      {"lines before any Host apply to all",
       "HostName top.example\nHost work\n HostName x\n",
       {"work"}},
      {"several patterns", "Host a b work c\n HostName github.com\n", {"work", "b", "d"}},
      {"negation", "Host * !work\n HostName x.example\n", {"work", "other"}},
      {"negation first", "Host !work *\n HostName x.example\n", {"work", "other"}},
      {"negation alone matches nothing", "Host !work\n HostName x.example\n", {"other"}},
      {"wildcards",
       "Host gh-?ork git*\n HostName github.com\n",
       {"gh-work", "gh-wwork", "gitlab", "gh-ork"}},
      {"patterns are case-sensitive", "Host Work\n HostName github.com\n", {"Work", "work"}},
      {"host name lower-cased", "Host w\n HostName GitHub.COM\n", {"w"}},
      // (A host holding a comma is refused by our own rule: see HostArgumentsRefused.)
      {"comma is part of the pattern", "Host a,work\n HostName github.com\n", {"work"}},
      {"hosts with shell metacharacters",
       "Host *\n HostName github.com\n",
       {"a$b", "a;b", "a|b", "a(b", "a b", "a\\b", "a'b", "a%b", "a#b",
        "a\xc3\xa9"
        "b"}},
      {"keyword case and '='", "hOsT=work\nHOSTNAME = github.com\n", {"work"}},
      {"'=' with white space", "Host work\n\tHostName\t=\tgithub.com\n", {"work"}},
      {"second '=' is kept", "Host work\n HostName==x\n", {"work"}},
      {"leading '='", "=Host work\n=HostName x\n", {"work"}},
      {"quoted value", "Host work\n HostName \"github.com\"\n", {"work"}},
      {"quotes inside a word", "Host work\n HostName git'hub'.\"com\"\n", {"work"}},
      {"quoted space", "Host work\n HostName \"a b\"\n", {"work"}},
      {"escapes", "Host work\n HostName a\\ b\\\\c\\d\n", {"work"}},
      {"quoted keyword", "\"Host\" work\n \"Host\"Name x\n", {"work"}},
      {"comments and blank lines",
       "# top\n\n  # indented\nHost work # trailing\n  HostName github.com # note\n#x\n",
       {"work"}},
      {"comment marker inside a word", "Host work\n HostName x#y\n", {"work"}},
      {"CRLF and trailing white space", "Host work \r\n\tHostName github.com\t\f\r\n", {"work"}},
      {"%h", "Host *.gh\n HostName %h.example.com\n", {"Work.gh", "x.gh"}},
      {"%%", "Host work\n HostName a%%h\n", {"work"}},
      {"unknown token", "Host work\n HostName %n\n", {"work", "other"}},
      {"lone '%'", "Host work\n HostName github.com%\n", {"work"}},
      {"two values", "Host work\n HostName a b\n", {"work"}},
      {"no value", "Host work\n HostName\n", {"work"}},
      {"only a comment as value", "Host work\n HostName #x\n", {"work"}},
      {"empty quoted value", "Host work\n HostName \"\"\n", {"work"}},
      {"unclosed quote in another block",
       "Host other\n HostName \"x\nHost work\n HostName y\n",
       {"work"}},
      {"unclosed quote elsewhere", "Host work\n HostName y\n User 'git\n", {"work"}},
      {"empty pattern", "Host \"\"\n HostName x\n", {"work"}},
      {"absolute Include with a glob",
       "Include @H@/inc/*.conf\n",
       {"work", "other"},
       {{"inc/b.conf", "Host work\n HostName b.example\n"},
        {"inc/a.conf", "Host work\n HostName a.example\nHost other\n HostName o.example\n"},
        {"inc/c.txt", "HostName c.example\n"}}},
      {"relative Include is in ~/.ssh",
       "Include rel.conf\n",
       {"work"},
       {{".ssh/rel.conf", "HostName github.com\n"}}},
      {"Include with ~",
       "Include ~/.ssh/rel.conf\n",
       {"work"},
       {{".ssh/rel.conf", "HostName github.com\n"}}},
      {"several Include arguments",
       "Include /nonexistent/x rel.conf other.conf\n",
       {"work"},
       {{".ssh/rel.conf", "Host nothing\n"}, {".ssh/other.conf", "HostName github.com\n"}}},
      {"Include in a block that does not apply",
       "Host other\nInclude @H@/x.conf\n",
       {"work"},
       {{"x.conf", "HostName top.example\nHost work\n HostName github.com\n"}}},
      {"Include in a block that applies",
       "Host work\nInclude @H@/y.conf\nHostName after.example\n",
       {"work"},
       {{"y.conf", "Host zzz\n"}}},
      {"included Host lines",
       "Include @H@/z.conf\nHostName after.example\n",
       {"work", "q"},
       {{"z.conf", "Host q\n HostName q.example\n"}}},
      {"missing Include", "Include @H@/missing.conf\nHostName x.example\n", {"work"}},
      {"Include of a directory",
       "Include @H@/inc\nHostName after.example\n",
       {"work"},
       {{"inc/a", "HostName a.example\n"}}},
      {"error in an included file",
       "Include @H@/bad.conf\nHostName x.example\n",
       {"work"},
       {{"bad.conf", "Host work\n HostName 'x\n"}}},
      {"included file writable by others",
       "Include @H@/ww.conf\nHostName x.example\n",
       {"work"},
       {{"ww.conf", "HostName ww.example\n", 0666}}},
      {"included file read-only",
       "Include @H@/ro.conf\nHostName x.example\n",
       {"work"},
       {{"ro.conf", "HostName ro.example\n", 0400}}},
      {"Include 16 deep", "Include @H@/chain/1\n", {"work"}, include_chain(16)},
      {"Include 17 deep", "Include @H@/chain/1\n", {"work"}, include_chain(17)},
      {"Include cycle", "Include config\nHostName x\n", {"work"}},
  };
  for (const auto& c : cases) {
    SshSandbox sandbox;
    sandbox.write(c.config, c.side);
    for (const auto& host : c.hosts) {
      SCOPED_TRACE(c.label + ", host " + host);
      auto expected = sandbox.ssh_hostname(host);
      EXPECT_EQ(sandbox.ours(host), expected);
    }
  }
}

// A host argument that starts with '-' or holds white space, a control character or one of
// "'`\"$\\;&<>|(){}," resolves nothing, whatever the configuration says. OpenSSH refuses all of
// these on its command line; its releases differ only on the comma (Debian 12's update 6
// accepts it, later updates refuse it), so the rule is ours and is checked without `ssh -G`.
TEST(SshConfig, HostArgumentsRefused) {
  SshSandbox sandbox;
  sandbox.write("Host *\n HostName github.com\n");
  EXPECT_EQ(sandbox.ours("a.work-1_x%y#z"), "github.com");  // the control row: accepted
  for (std::string host : {"a,work",
                           "a{b",
                           "a}b",
                           "a$b",
                           "a;b",
                           "a&b",
                           "a<b",
                           "a>b",
                           "a|b",
                           "a(b",
                           "a)b",
                           "a'b",
                           "a`b",
                           "a\"b",
                           "a\\b",
                           "a b",
                           "a\tb",
                           "a\x7f"
                           "b",
                           "a\x01"
                           "b",
                           "-work"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(sandbox.ours(host), nullopt);
  }
}

// The rows below cannot be asked of `ssh -G`: it reads one file with -F, and evaluates Match.
TEST(SshConfig, UserFileThenSystemFile) {
  SshSandbox sandbox;
  support::TempDir etc;
  ssh::ConfigFiles files;
  files.home = sandbox.home();
  files.user_file = sandbox.config();
  files.system_file = etc / "ssh_config";
  files.system_dir = etc.path();
  support::write_file(sandbox.config(), "Host work\n HostName github.com\n");
  support::write_file(files.system_file,
                      "Include conf.d/*.conf\nHost *\n HostName system.example\n");
  std::filesystem::create_directories(etc / "conf.d");
  support::write_file(etc / "conf.d/a.conf", "Host early\n HostName early.example\n");
  EXPECT_EQ(ssh::resolve_hostname("work", files), "github.com");  // the user's value first
  EXPECT_EQ(ssh::resolve_hostname("other", files), "system.example");
  EXPECT_EQ(ssh::resolve_hostname("early", files), "early.example");  // relative to the system dir
  // `~` is for user files only: ssh refuses it in a system file
  support::write_file(files.system_file, "Include ~/x\n");
  EXPECT_EQ(ssh::resolve_hostname("other", files), nullopt);
  // a missing user or system file is skipped
  files.user_file = sandbox.home() + "/.ssh/missing";
  files.system_file = etc / "missing";
  EXPECT_EQ(ssh::resolve_hostname("Work", files), "work");
}

// The files read, by the style of paths: POSIX's /etc/ssh whatever installation is named; on
// Windows the `etc/ssh` of the Git for Windows installation, and no system file without one
// (`/etc/ssh` would be a folder at the root of the current drive).
TEST(SshConfig, SystemFileOfThePlatform) {
  using fs::PathStyle;
  const std::optional<std::string> git = "C:/Program Files/Git";
  const struct {
    const char* home;
    std::optional<std::string> git_root;
    PathStyle style;
    std::string user_file, system_file, system_dir;
  } rows[] = {
      {"/home/me", nullopt, PathStyle::Posix, "/home/me/.ssh/config", "/etc/ssh/ssh_config",
       "/etc/ssh"},
      {"/home/me", git, PathStyle::Posix, "/home/me/.ssh/config", "/etc/ssh/ssh_config",
       "/etc/ssh"},
      {nullptr, nullopt, PathStyle::Posix, "", "/etc/ssh/ssh_config", "/etc/ssh"},
      {"C:/Users/me", git, PathStyle::Windows, "C:/Users/me/.ssh/config",
       "C:/Program Files/Git/etc/ssh/ssh_config", "C:/Program Files/Git/etc/ssh"},
      {"C:/Users/me", nullopt, PathStyle::Windows, "C:/Users/me/.ssh/config", "", ""},
      {nullptr, git, PathStyle::Windows, "", "C:/Program Files/Git/etc/ssh/ssh_config",
       "C:/Program Files/Git/etc/ssh"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.home ? row.home : "(no home)") + " " +
                 row.git_root.value_or("(no installation)"));
    const ssh::ConfigFiles files = ssh::detail::files_for(row.home, row.git_root, row.style);
    EXPECT_EQ(files.home, row.home ? std::optional<std::string>(row.home) : nullopt);
    EXPECT_EQ(files.user_file, row.user_file);
    EXPECT_EQ(files.system_file, row.system_file);
    EXPECT_EQ(files.system_dir, row.system_dir);
  }
  // This system's own: POSIX.
  const ssh::ConfigFiles native = ssh::default_files("/home/me");
  EXPECT_EQ(native.system_file, "/etc/ssh/ssh_config");
  EXPECT_EQ(native.user_file, "/home/me/.ssh/config");
}

// Match conditions can run commands; their blocks are skipped, where ssh would evaluate them
// (here ssh gives "m.example" for `Match all`).
TEST(SshConfig, MatchBlocksAreSkipped) {
  EXPECT_EQ(ssh::detail::resolve_in_text("work",
                                         "Match all\n HostName m.example\n"
                                         "Host work\n HostName github.com\n"),
            "github.com");
  EXPECT_EQ(
      ssh::detail::resolve_in_text("work", "Host work\nMatch exec \"true\"\n HostName m.example\n"),
      "work");
}

// A FIFO or other non-regular file reads as empty instead of blocking; a file beyond the size
// bound resolves nothing; the user's own file must not be writable by others.
TEST(SshConfig, FilesAreReadWithinBounds) {
  SshSandbox sandbox;
  ssh::ConfigFiles files;
  files.home = sandbox.home();
  files.user_file = sandbox.config();
  ASSERT_EQ(::mkfifo(sandbox.config().c_str(), 0600), 0);
  EXPECT_EQ(ssh::resolve_hostname("work", files), "work");
  std::filesystem::remove(sandbox.config());
  std::string fifo = sandbox.home() + "/.ssh/fifo.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  sandbox.write("Include fifo.conf\nHost work\n HostName github.com\n");
  EXPECT_EQ(ssh::resolve_hostname("work", files), "github.com");

  sandbox.write("Host work\n HostName github.com\n" + std::string(size_t(1) << 20, '#') + "\n");
  EXPECT_EQ(ssh::resolve_hostname("work", files), nullopt);

  sandbox.write("Host work\n HostName github.com\n");
  ::chmod(sandbox.config().c_str(), 0666);
  EXPECT_EQ(ssh::resolve_hostname("work", files), nullopt);
  ::chmod(sandbox.config().c_str(), 0600);
  EXPECT_EQ(ssh::resolve_hostname("work", files), "github.com");
}

// Each state a configuration file can be in, as trust.cpp reads it, with and without ssh's
// check on the owner and permissions (the user's file and included files are checked, the
// system's file is not). The check is OpenSSH's own (any group or world write refuses); it is
// stated here rather than asked of `ssh -G` because Debian's OpenSSH accepts a group-writable
// file whose group has no member but its owner.
TEST(SshConfig, FilesAreTrustedByOwnerAndPermissions) {
  support::TempDir dir;
  using State = ssh::detail::ConfigFile::State;
  auto file = [&](const std::string& name, const std::string& content, mode_t mode) {
    support::write_file(dir / name, content);
    ::chmod((dir / name).c_str(), mode);
  };
  file("ok", "Host x\n", 0644);
  file("group-writable", "Host x\n", 0664);
  file("world-writable", "Host x\n", 0646);
  file("exactly 1 MiB", std::string(size_t(1) << 20, '#'), 0600);
  file("a byte more", std::string((size_t(1) << 20) + 1, '#'), 0600);
  ASSERT_EQ(::mkdir((dir / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "open dir").c_str(), 0777), 0);
  ::chmod((dir / "open dir").c_str(), 0777);  // past the umask
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "open fifo").c_str(), 0600), 0);
  ::chmod((dir / "open fifo").c_str(), 0622);
  // A socket cannot be opened at all: there, but unopened.
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "socket";
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  struct Row {
    std::string name;
    State checked, unchecked;
  };
  std::vector<Row> rows = {
      {"ok", State::Read, State::Read},
      {"group-writable", State::Refused, State::Read},
      {"world-writable", State::Refused, State::Read},
      {"exactly 1 MiB", State::Read, State::Read},
      {"a byte more", State::TooLarge, State::TooLarge},
      {"dir", State::Empty, State::Empty},
      {"open dir", State::Refused, State::Empty},
      {"fifo", State::Empty, State::Empty},
      {"open fifo", State::Refused, State::Empty},
      {"socket", State::Unopened, State::Unopened},
      {"missing", State::Missing, State::Missing},
      {"ok/below a file", State::Missing, State::Missing},
  };
  if (::geteuid() == 0) {
    // Only root can give a file away: a file of another user is refused where checked.
    file("another user's", "Host x\n", 0644);
    ASSERT_EQ(::chown((dir / "another user's").c_str(), 12345, 12345), 0);
    rows.push_back({"another user's", State::Refused, State::Read});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto checked = ssh::detail::read_config_file(dir / row.name, true);
    EXPECT_EQ(checked.state, row.checked);
    EXPECT_EQ(ssh::detail::read_config_file(dir / row.name, false).state, row.unchecked);
    if (checked.state == State::Read) {
      EXPECT_EQ(checked.text, support::read_file(dir / row.name));
    }
  }
  ::close(sock);
}

// The bounded glob of Includes finds what the C library's glob(3) finds, in the same order.
TEST(SshConfig, GlobAgreesWithTheCLibrary) {
  support::TempDir dir;
  const std::string root = dir.path();
  for (const char* file : {"a", "b.conf", ".hidden", "dir/x", "dir/.y", "d2/x", "d2/sub/z",
                           "star*lit", "q?", "[br]", "sp ace", "dir-b/x", "dir.c/x"})
    support::write_file(root + "/" + file, "");
  std::filesystem::create_directory_symlink(root + "/dir", root + "/link");
  std::filesystem::create_symlink(root + "/missing", root + "/dangling");
  for (const std::string pattern :
       {"*",      "*.conf", ".*",          "*/x",       "d*/*",   "dir/.*",
        "[ab]*",  "[!a]*",  "star\\*lit",  "q\\?",      "\\[br]", "?",
        "*/*/*",  "dir/x",  "dir/missing", "*/missing", "a/b",    "missing/*",
        "link/*", "dangl*", "dangling",    "dir//x",    "sp ace", "*/"}) {
    SCOPED_TRACE(pattern);
    const std::string full = root + "/" + pattern;
    std::vector<std::string> want;
    glob_t found{};
    if (::glob(full.c_str(), 0, nullptr, &found) == 0)
      want.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    ::globfree(&found);
    err::Budget entries(ssh::GLOB_ENTRIES);
    auto got = ssh::detail::glob(full, entries);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
  }
}

// An Include whose globs fan out (as `Include /*/*/*/*/*/*` does) reads at most so many
// directory entries and then resolves nothing; a host name that `%h` makes longer than any real
// one is refused.
TEST(SshConfig, FanOutAndExpansionAreBounded) {
  SshSandbox sandbox;
  ssh::ConfigFiles files;
  files.home = sandbox.home();
  files.user_file = sandbox.config();
  // Room for real fan-out: a thousand files in a hundred directories are all read.
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 10; ++j)
      support::write_file(sandbox.home() + "/t/" + std::to_string(i) + "/" + std::to_string(j),
                          i == 99 && j == 9 ? "Host work\n HostName github.com\n" : "");
  sandbox.write("Include @H@/t/*/*\n");
  EXPECT_EQ(ssh::resolve_hostname("work", files), "github.com");
  // Ten links to their own directory: six levels of `*` name a million paths.
  std::filesystem::create_directories(sandbox.home() + "/loop");
  for (int i = 0; i < 10; ++i)
    std::filesystem::create_directory_symlink(".", sandbox.home() + "/loop/" + std::to_string(i));
  sandbox.write("Include @H@/loop/*/*/*/*/*/*\nHost work\n HostName github.com\n");
  EXPECT_EQ(ssh::resolve_hostname("work", files), nullopt);
  err::Budget entries(ssh::GLOB_ENTRIES);
  auto globbed = ssh::detail::glob(sandbox.home() + "/loop/*/*/*/*/*/*", entries);
  ASSERT_FALSE(globbed.has_value());
  EXPECT_EQ(globbed.error().str(),
            "Refusing to read more than 100000 directory entries for ssh Includes");
  EXPECT_EQ(entries.done(), 100000u);

  std::string tokens;
  for (int i = 0; i < 2000; ++i)
    tokens += "%h";
  sandbox.write("Host *\n HostName " + tokens + "\n");
  EXPECT_EQ(ssh::resolve_hostname("a", files), std::string(2000, 'a'));
  EXPECT_EQ(ssh::resolve_hostname(std::string(1000, 'a'), files).has_value(), false);
}

// Each bound that stops a resolution says which one it was, and the setup just inside it
// resolves.
TEST(SshConfig, EachBoundStopsTheResolutionAndNamesItself) {
  SshSandbox sandbox;
  ssh::ConfigFiles files;
  files.home = sandbox.home();
  files.user_file = sandbox.config();
  // Host patterns that backtrack over the whole host at every start: about half a million
  // steps each against a host of 1,024 bytes.
  const std::string host = std::string(1023, 'a') + "c";
  const std::string backtracking = "Host *" + std::string(1100, 'a') + "b\n";
  std::string tokens;
  for (int i = 0; i < 4097; ++i)
    tokens += "%h";
  std::string includes;
  for (int i = 0; i < 1024; ++i)
    includes += "Include ~/.ssh/empty\n";
  struct Row {
    std::string name, config, host;
    std::optional<std::string> resolved;
    std::string stopped;  // empty: no bound reached
  };
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += s;
    return out;
  };
  const Row rows[] = {
      {"host of 1,024 bytes", "Host *\n HostName github.com\n", std::string(1024, 'h'),
       "github.com", ""},
      {"host of 1,025 bytes", "Host *\n HostName github.com\n", std::string(1025, 'h'), nullopt,
       "Refusing to look up an ssh host of more than 1024 bytes"},
      {"100 backtracking patterns", repeat(backtracking, 100) + "Host *\n HostName g.example\n",
       host, "g.example", ""},
      {"150 backtracking patterns", repeat(backtracking, 150) + "Host *\n HostName g.example\n",
       host, nullopt, "Refusing to take more than 67108864 steps matching ssh Host patterns"},
      {"HostName of 4,096 bytes", "Host *\n HostName " + tokens.substr(2) + "\n", "a",
       std::string(4096, 'a'), ""},
      {"HostName of 4,097 bytes", "Host *\n HostName " + tokens + "\n", "a", nullopt,
       "Refusing to expand a HostName to more than 4096 bytes"},
      {"1,024 files", includes.substr(21) + "Host *\n HostName g.example\n", "a", "g.example", ""},
      {"1,025 files", includes + "Host *\n HostName g.example\n", "a", nullopt,
       "Refusing to read more than 1024 ssh configuration files"},
      {"a file of 1 MiB and a byte", "Host *\n HostName g.example\n#" + std::string(1 << 20, 'x'),
       "a", nullopt, "Refusing to read an ssh configuration file of more than 1048576 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox.write(row.config, {{".ssh/empty", ""}});
    std::optional<text::Message> stopped;
    EXPECT_EQ(ssh::resolve_hostname(row.host, files, &stopped), row.resolved);
    EXPECT_EQ(stopped ? stopped->str() : "", row.stopped);
  }
}

}  // namespace
