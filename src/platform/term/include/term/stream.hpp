// The standard streams of the process: made safe to use at start-up, locked while a line is
// written through them, and written to in UTF-8 whatever they reach, on every system the tool
// runs on.
//
// A Windows console shows text written as bytes in its code page, which is seldom UTF-8: text
// for a console goes through WriteConsoleW as UTF-16 instead, and a pipe or a file gets the
// UTF-8 bytes. A console shows colours when its virtual-terminal processing is on, which
// start-up switches on where the console has it; a console without it would print escape
// sequences as text, so nothing writes them there.
//
// POSIX systems lock a stdio stream with flockfile; the Windows C runtime with _lock_file.
// There a write to a closed pipe fails with EPIPE unless SIGPIPE ends the process first; Windows
// has no such signal, and a failed write is always an error value.
#pragma once

#include <cstdio>
#include <string_view>

namespace term {

/// Start-up, before anything is written or opened: each of standard input, output and error
/// that is closed is opened on the null device (/dev/null, NUL), so that no file the program
/// opens later takes its place and writes to it go nowhere; SIGPIPE is ignored, so that a write
/// to a closed pipe is an error, not the end of the process. On Windows, standard output and
/// error are also put in binary mode: what the tool writes is UTF-8 with line feeds, byte for
/// byte, whatever reads it; and a console behind them gets its virtual-terminal processing
/// switched on, where it has it. Aborts when a closed stream cannot be opened.
void prepare_standard_streams();

/// Writes the UTF-8 `text` whole to `fd`: on a Windows console as UTF-16 (a byte sequence that
/// is no UTF-8 shown as U+FFFD), elsewhere byte for byte, retried when interrupted. False when
/// it could not all be written (errno says why; EIO for a console).
bool write(int fd, std::string_view text);

/// The same through a stdio stream, under the caller's StreamLock when others may write: a
/// console gets what the stream holds flushed first, then `text` directly; anything else gets
/// `text` through the stream's buffer (fwrite).
bool write(std::FILE* stream, std::string_view text);

/// Whether escape sequences may be written to `fd`: false only for a Windows console whose
/// virtual-terminal processing is off (start-up switches it on where the console has it); true
/// for anything else, terminal or not (whether to colour is the colour rules' question).
bool may_write_escapes(int fd);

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
