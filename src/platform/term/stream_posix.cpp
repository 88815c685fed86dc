// The standard streams on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "term/stream.hpp"

namespace term {

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is taken: the closed one, as the lower ones are open by now.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) std::abort();
  }
  std::signal(SIGPIPE, SIG_IGN);
}

StreamLock::StreamLock(std::FILE* stream) : stream_(stream) {
  ::flockfile(stream_);
}

StreamLock::~StreamLock() {
  ::funlockfile(stream_);
}

}  // namespace term
