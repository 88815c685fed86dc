// The standard streams on Windows. A process may start without standard handles (a GUI
// parent, or a handle closed by a POSIX-style parent): the C runtime then has no descriptor
// behind stdin, stdout or stderr, and the stream is reopened on NUL.
#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <initializer_list>

#include "term/stream.hpp"

namespace term {

namespace {

bool has_handle(std::FILE* stream) {
  const int fd = ::_fileno(stream);
  return fd >= 0 && ::_get_osfhandle(fd) >= 0;
}

}  // namespace

void prepare_standard_streams() {
  struct Standard {
    std::FILE* stream;
    const char* mode;
  };
  for (const Standard& s :
       {Standard{stdin, "rb"}, Standard{stdout, "wb"}, Standard{stderr, "wb"}}) {
    if (!has_handle(s.stream) && std::freopen("NUL", s.mode, s.stream) == nullptr) std::abort();
  }
  // Line feeds as written: the text mode's CR LF is not what a pipe to Git Bash, or a file
  // compared with one made elsewhere, expects.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

StreamLock::StreamLock(std::FILE* stream) : stream_(stream) {
  ::_lock_file(stream_);
}

StreamLock::~StreamLock() {
  ::_unlock_file(stream_);
}

}  // namespace term
