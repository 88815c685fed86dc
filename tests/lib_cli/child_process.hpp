// Running the lib_cli helper program as a child process, with standard output on a pipe (through
// support::run) or on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#if defined(__APPLE__)
#include <util.h>  // openpty
#else
#include <pty.h>
#endif
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace child {

// The SGR sequences of the styles the helper's output is checked for.
inline const std::string RED = "\x1b[31m", YELLOW = "\x1b[33m", DIM = "\x1b[2m", RESET = "\x1b[0m";

inline std::vector<std::string> argv(std::vector<std::string> args) {
  args.insert(args.begin(), LIB_CLI_CHILD);
  return args;
}

/// Runs the helper with `args` and exactly `env`, standard output on a pipe.
inline support::RunResult on_pipe(const std::vector<std::string>& args, const support::Env& env,
                                  const support::RunOptions& options = {}) {
  return support::run(argv(args), env, options);
}

/// Runs the helper with `args` and exactly `env`, standard output on a pseudo-terminal in raw
/// mode (so that line feeds arrive unchanged); standard error goes to /dev/null.
inline support::RunResult on_terminal(const std::vector<std::string>& args,
                                      const support::Env& env) {
  support::ExecStrings argp(argv(args));
  support::ExecStrings envp(env);

  support::RunResult result;
  termios raw{};
  ::cfmakeraw(&raw);
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::close(master);
    ::close(slave);
    ::execve(argp.data()[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, n);
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace child
