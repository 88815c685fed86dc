/*
 * Runs child processes under a chosen environment and builds throwaway directories and Git
 * repositories for them to work in. Everything that starts a program goes through run(), which
 * captures both output streams and the exit status; GitSandbox hands it a fixed environment, and
 * make_repo() builds on git(), which builds on try_git(). ScopedEnv and ScopedCwd change the test
 * process itself instead, so their effect is process-wide until their destructors put the old
 * state back.
 */
#include "support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "text/text.hpp"

namespace support {

// An unset or empty TMPDIR falls back to /tmp. The path is resolved because a child asking for its
// working directory gets one free of symlinks, and comparisons with path_ would fail if the base
// were a link.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quarvel-test-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  char real[PATH_MAX];
  if (::realpath(tmpl.c_str(), real) == nullptr) throw std::runtime_error("realpath failed");
  path_ = real;
}

TempDir::~TempDir() {
  // Errors land in ec, since a destructor must not throw.
  std::error_code ec;
  // Make everything writable first so that read-only fixtures can be removed too.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // chmod follows symlinks, so a link is skipped lest its target outside the tree change mode. A
    // directory is visited before the iterator descends into it, so an unreadable one is opened up
    // in time.
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ec);
}

// A non-zero exit is an ordinary result here; exceptions mean that the pipes could not be made or
// the program could not be started.
RunResult run(const std::vector<std::string>& argv, const Env& env, const RunOptions& options) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0)
    throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    // Without input the child reads end of file at once instead of waiting on the terminal of the
    // tests.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // With descriptor 1 closed the child's writes fail as to a bad descriptor, unlike
  // stdout_closed_pipe, where the descriptor is valid but nobody reads.
  if (options.close_stdout) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // File actions run in the order added, so these closes must follow the dup2 calls. A child that
  // kept in_pipe[1] would hold its own stdin open and never see its end.
  for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  // Closed before the spawn, so that even the child's first write finds no reader.
  if (options.stdout_closed_pipe) ::close(out_pipe[0]);

  ExecStrings envp(env);
  ExecStrings argp(argv);

  // Search PATH of the *child's* environment (falling back to ours) for bare names.
  std::string program = argv.at(0);
  // posix_spawn does no PATH search of its own. An empty entry, as in "/bin::/usr/bin", means the
  // current directory; if nothing matches, the bare name is passed on unchanged.
  if (program.find('/') == std::string::npos) {
    auto it = env.vars.find("PATH");
    const char* own = std::getenv("PATH");
    std::string path = it != env.vars.end() ? it->second : (own ? own : "");
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
      std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
      if (::access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
    }
  }

  // Ignore SIGPIPE in the child for the closed-pipe case only when asked: the default
  // disposition is what a user's shell gives.
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
  // The parent must drop its copies of the child's ends: while it held a write end, the read loop
  // below would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(in_pipe[0]);
  // posix_spawn returns the error number rather than setting errno.
  if (rc != 0) {
    // In the closed-pipe case this end is already closed, and its number could since belong to
    // another descriptor.
    if (!options.stdout_closed_pipe) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(in_pipe[1]);
    throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(rc));
  }
  if (options.input) {
    const std::string& in = *options.input;
    size_t off = 0;
    // write() may accept only part of the data, so the offset moves by what was taken.
    while (off < in.size()) {
      ssize_t n = ::write(in_pipe[1], in.data() + off, in.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
  }
  ::close(in_pipe[1]);

  RunResult result;
  // Read both pipes without risking a deadlock on a full pipe.
  std::vector<pollfd> fds;
  if (!options.stdout_closed_pipe) fds.push_back({out_pipe[0], POLLIN, 0});
  fds.push_back({err_pipe[0], POLLIN, 0});
  while (!fds.empty()) {
    ::poll(fds.data(), fds.size(), -1);
    // The index advances only when an entry stays; after an erase the next one has moved into its
    // place. Any event leads to a read, so a hang-up also ends in the zero that closes the
    // descriptor.
    for (size_t i = 0; i < fds.size();) {
      if (fds[i].revents == 0) {
        ++i;
        continue;
      }
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<long>(i));
        continue;
      }
      (fds[i].fd == err_pipe[0] ? result.err : result.out).append(buf, static_cast<size_t>(n));
      fds[i].revents = 0;
      ++i;
    }
  }
  int status = 0;
  // Waiting comes after draining, because a child blocked on a full pipe would never exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by signal is reported as a shell does: SIGPIPE, number 13, gives 141.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

GitSandbox::GitSandbox() {
  home_ = dir_ / "home";
  std::filesystem::create_directories(home_);
  std::filesystem::create_directories(home_ + "/.config");
  const char* path = std::getenv("PATH");
  // Fixed names, dates and time zone make commit ids repeatable for the same content. The C locale
  // keeps Git's messages in the English that no_repository_message() searches.
  env_.set("PATH", path ? path : "/usr/local/bin:/usr/bin:/bin")
      .set("HOME", home_)
      .set("XDG_CONFIG_HOME", home_ + "/.config")
      .set("GIT_CONFIG_NOSYSTEM", "1")
      .set("GIT_AUTHOR_NAME", "Test Author")
      .set("GIT_AUTHOR_EMAIL", "author@example.com")
      .set("GIT_COMMITTER_NAME", "Test Committer")
      .set("GIT_COMMITTER_EMAIL", "committer@example.com")
      .set("GIT_AUTHOR_DATE", "2020-01-01T00:00:00Z")
      .set("GIT_COMMITTER_DATE", "2020-01-01T00:00:00Z")
      .set("TZ", "UTC")
      .set("LC_ALL", "C")
      .set("LANG", "C");
}

RunResult GitSandbox::try_git(const std::string& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = cwd;
  return run(argv, env_, options);
}

std::string GitSandbox::git(const std::string& cwd, const std::vector<std::string>& args) {
  RunResult r = try_git(cwd, args);
  std::string joined;
  for (const auto& a : args)
    joined += " " + a;
  // A failure marks the test as failed but does not stop it; the caller still gets the output.
  EXPECT_EQ(r.status, 0) << "git" << joined << " in " << cwd << " failed: " << r.err;
  return r.out;
}

// Derives the expected message from Git's own answer for `dir`, and is empty when Git does find a
// repository there.
std::string GitSandbox::no_repository_message(const std::string& dir) {
  RunResult r = try_git(dir, {"rev-parse", "--git-dir"});
  if (r.status == 0) return "";
  const std::string plain = "Could not find a git repository in '.' or in any of its parents";
  const std::string mount = "(or any parent up to mount point ";
  size_t at = r.err.find(mount);
  if (at == std::string::npos) return plain;
  size_t start = at + mount.size();
  std::string mount_point = r.err.substr(start, r.err.find(')', start) - start);
  // The limit is the parent of the mount point: "/mnt/disk" gives "/mnt", and "/mnt", whose only
  // slash is at 0, gives "/".
  size_t slash = mount_point.rfind('/');
  std::string limit = slash == 0 ? "/" : mount_point.substr(0, slash);
  return plain + " within device limits below '" + limit + "'";
}

std::string GitSandbox::make_repo(const std::string& rel, bool with_commit) {
  std::string path = dir_ / rel;
  std::filesystem::create_directories(path);
  // Naming the branch keeps it independent of the configured default. Without a commit it stays
  // unborn.
  git(path, {"init", "-q", "-b", "main"});
  if (with_commit) {
    write_file(path + "/README", "hello\n");
    git(path, {"add", "README"});
    git(path, {"commit", "-q", "-m", "first"});
  }
  return path;
}

// Must run before the change. nullopt records a variable that was unset, which differs from one
// set to empty.
void ScopedEnv::save(const std::string& k) {
  const char* old = std::getenv(k.c_str());
  saved_.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& k, const std::string& v) {
  save(k);
  ::setenv(k.c_str(), v.c_str(), 1);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& k) {
  save(k);
  ::unsetenv(k.c_str());
  return *this;
}

// Variables absent from `env` are unset, so in-process code sees the same Git settings as a child
// run with `env`.
ScopedEnv& ScopedEnv::adopt_git_env(const Env& env) {
  for (const char* k : {"HOME", "XDG_CONFIG_HOME", "GIT_CONFIG_NOSYSTEM", "GIT_CONFIG_SYSTEM",
                        "GIT_CONFIG_GLOBAL", "GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS",
                        "SUDO_UID", "GIT_DIR", "GIT_CEILING_DIRECTORIES"}) {
    auto it = env.vars.find(k);
    if (it != env.vars.end()) {
      set(k, it->second);
    } else {
      unset(k);
    }
  }
  // The numbered pairs have no fixed list, so they are found by prefix.
  for (const auto& [k, v] : env.vars) {
    if (k.rfind("GIT_CONFIG_KEY_", 0) == 0 || k.rfind("GIT_CONFIG_VALUE_", 0) == 0) set(k, v);
  }
  return *this;
}

ScopedEnv::~ScopedEnv() {
  // Newest first, since a key may be saved twice: with A=1, setting 2 and then 3 saves 1 and 2,
  // and undoing in reverse ends at 1.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

ScopedCwd::ScopedCwd(const std::string& dir) {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) throw std::runtime_error("getcwd failed");
  old_ = buf;
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir + " failed");
}

ScopedCwd::~ScopedCwd() {
  (void)::chdir(old_.c_str());
}

// Creates missing parent directories and replaces existing content.
void write_file(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, without an error.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Removes one newline at most: "a\n\n" becomes "a\n".
std::string chomp(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Returns a command prefix under which a program sees `home` as the current user's home in
// /etc/passwd. It is empty unless running as root with a working unshare, so callers must check.
// The edited copy is mounted in a private mount namespace, leaving the real file untouched.
std::vector<std::string> as_account_home(const std::string& scratch, const std::string& home) {
  if (::geteuid() != 0 || support::run({"unshare", "--mount", "true"}, {}).status != 0) return {};
  std::string passwd;
  std::istringstream lines(support::read_file("/etc/passwd"));
  const std::string uid = std::to_string(::getuid());
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ':');)
      fields.push_back(field);
    // Field 2 is the user id and field 5 the home: with home "/h", "root:x:0:0:root:/root:/bin/sh"
    // becomes "root:x:0:0:root:/h:/bin/sh".
    if (fields.size() == 7 && fields[2] == uid) {
      fields[5] = home;
      line.clear();
      for (const auto& field : fields)
        line += (line.empty() ? "" : ":") + field;
    }
    passwd += line + "\n";
  }
  support::write_file(scratch + "/passwd", passwd);
  // The last element becomes $0 of the script, and whatever the caller appends becomes "$@".
  return {"unshare",
          "--mount",
          "--propagation",
          "private",
          "sh",
          "-c",
          "mount --bind \"$0\" /etc/passwd && exec \"$@\"",
          scratch + "/passwd"};
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives three.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// Looks in fixed directories, so a changed PATH does not alter the answer.
bool installed(const std::string& program) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    if (::access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace support
