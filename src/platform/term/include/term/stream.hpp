// The standard streams of the process: made safe to use at start-up, and locked while a line is
// written through them, on every system the tool runs on.
//
// POSIX systems lock a stdio stream with flockfile; the Windows C runtime with _lock_file.
// There a write to a closed pipe fails with EPIPE unless SIGPIPE ends the process first; Windows
// has no such signal, and a failed write is always an error value.
#pragma once

#include <cstdio>

namespace term {

/// Start-up, before anything is written or opened: each of standard input, output and error
/// that is closed is opened on the null device (/dev/null, NUL), so that no file the program
/// opens later takes its place and writes to it go nowhere; SIGPIPE is ignored, so that a write
/// to a closed pipe is an error, not the end of the process. On Windows, standard output and
/// error are also put in binary mode: what the tool writes is UTF-8 with line feeds, byte for
/// byte, whatever reads it. Aborts when a closed stream cannot be opened.
void prepare_standard_streams();

/// The C library's lock of a stdio stream, held from construction to destruction, so that a
/// line written under it is not interleaved with another thread's output.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* stream);
  ~StreamLock();
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* stream_;
};

}  // namespace term
