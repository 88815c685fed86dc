// Runs a program and writes its peak resident memory, in KiB, to a file:
//   peak_memory FILE PROGRAM [ARGUMENT...]
// with the program's standard streams and exit status (128 + the signal number when a signal
// ended it). The tests cannot take the peak of a child they start themselves: posix_spawn
// starts it on the test's own memory (vfork), which the child's peak then counts. A child
// forked from this small process counts only its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  pid_t pid = ::fork();
  if (pid < 0) return 126;
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return 126;
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) return 126;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
