// Helpers shared by the tests: scratch directories, child processes with a controlled
// environment, and Git sandboxes made with the real `git`.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/text.hpp"

namespace support {

/// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
/// The path is physical (symlinks resolved), as getcwd would report it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

/// An environment for a child process: starts empty (PATH kept) unless `inherit` is set.
struct Env {
  std::map<std::string, std::string> vars;
  Env& set(const std::string& k, const std::string& v) {
    vars[k] = v;
    return *this;
  }
  Env& unset(const std::string& k) {
    vars.erase(k);
    return *this;
  }
};

/// The environment of a user whose home is `home` (configuration and data below it), with
/// `path_first` (if any) searched before the system's program folders, in the C.UTF-8 locale.
inline Env user_env(const TempDir& home, const std::string& path_first = "") {
  Env env;
  env.set("PATH", (path_first.empty() ? "" : path_first + ":") + "/usr/local/bin:/usr/bin:/bin")
      .set("HOME", home.path())
      .set("XDG_CONFIG_HOME", home / "config")
      .set("XDG_DATA_HOME", home / "data")
      .set("LC_ALL", "C.UTF-8");
  return env;
}

/// Strings laid out as the null-terminated array that exec functions take; owns the strings.
class ExecStrings {
 public:
  explicit ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (auto& s : strings_)
      pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  explicit ExecStrings(const Env& env) : ExecStrings(pairs(env)) {}
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;
  char* const* data() const { return pointers_.data(); }

 private:
  static std::vector<std::string> pairs(const Env& env) {
    std::vector<std::string> out;
    for (const auto& [k, v] : env.vars)
      out.push_back(k + "=" + v);
    return out;
  }
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                   // empty: the current directory
  std::optional<std::string> input;  // written to stdin; stdin is /dev/null otherwise
  bool close_stdout = false;         // start the child with descriptor 1 closed
  bool stdout_closed_pipe = false;   // stdout is a pipe whose read end is already closed
};

/// Runs `argv` (argv[0] searched on PATH when it has no '/') with exactly `env`, and collects
/// its output.
RunResult run(const std::vector<std::string>& argv, const Env& env, const RunOptions& options = {});

/// A sandbox for running `git`: its own HOME and XDG_CONFIG_HOME, no system configuration,
/// fixed identity, time zone, locale and dates.
class GitSandbox {
 public:
  GitSandbox();
  const TempDir& dir() const { return dir_; }
  const std::string& home() const { return home_; }
  /// The environment `git` runs with; tests may add to it.
  Env& env() { return env_; }
  const Env& env() const { return env_; }
  /// Runs git with `args` in `cwd`; fails the current test (and returns the output anyway)
  /// when git exits non-zero.
  std::string git(const std::string& cwd, const std::vector<std::string>& args);
  /// Runs git and returns its result whatever the status.
  RunResult try_git(const std::string& cwd, const std::vector<std::string>& args);
  /// `git init` of a new repository at `rel` (relative to the sandbox) with one commit on
  /// branch main; returns its absolute path.
  std::string make_repo(const std::string& rel, bool with_commit = true);
  /// The reader's message for a search from "." in `dir` that finds no repository, taken from
  /// where git's own search from `dir` ends: at the root, or at the mount point of `dir`'s file
  /// system, whose parent the message names as the device limit (on macOS the data volume
  /// that holds /private and /Users is not the root's). Empty when git finds a repository.
  std::string no_repository_message(const std::string& dir);

 private:
  TempDir dir_;
  std::string home_;
  Env env_;
};

/// Sets process environment variables for the life of the object (restoring old values after).
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv& set(const std::string& k, const std::string& v);
  ScopedEnv& unset(const std::string& k);
  /// Makes the process environment match `env` for the keys that Git reads (HOME,
  /// XDG_CONFIG_HOME, GIT_CONFIG_*), unsetting the others.
  ScopedEnv& adopt_git_env(const Env& env);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  void save(const std::string& k);
};

/// Changes the current directory for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();

 private:
  std::string old_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
/// Removes a trailing line feed.
std::string chomp(std::string s);
/// The lines of `text`, without their line feeds (none after a final one).
std::vector<std::string> split_lines(const std::string& text);
/// Whether `program` is installed in the system's program folders (/usr/local/bin, /usr/bin,
/// /bin), whatever PATH says.
bool installed(const std::string& program);

/// The UTF-8 bytes of code point `c` (surrogates and all: tests feed them to decoders too).
/// Inline: the Windows tests use it without the rest of this library, which is POSIX.
inline std::string utf8(char32_t c) {
  std::string out;
  text::append_utf8(out, c);
  return out;
}

/// The command that runs a program with the account database giving this account the home
/// `home` (a private mount of a copied passwd file, written into `scratch`), so that what is
/// found through the account (~/.ssh) is there, never through HOME. Empty when that cannot be
/// done here: it needs root and mount namespaces.
std::vector<std::string> as_account_home(const std::string& scratch, const std::string& home);

}  // namespace support
