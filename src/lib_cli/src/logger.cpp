/*
 * Writes log records as styled lines to standard output. `init` installs the one static logger,
 * makes the stream line buffered and sets the level; from then on a record goes through the level
 * filter, gets its colour and is written while the stream is locked. The decision whether to
 * colour is made at the first record that passes the filter and kept for the rest of the process.
 */
#include "lib_cli/logger.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "error/backtrace.hpp"
#include "os/env.hpp"
#include "term/stream.hpp"
#include "term/term.hpp"

namespace logger {
namespace {

constinit Logger instance;

enum Colour : int { UNDECIDED, ON, OFF };
// Threads racing on their first record may each work out the answer and store it. Relaxed order is
// enough, because the value publishes no other data.
constinit std::atomic<int> colour{UNDECIDED};

bool colour_on() {
  int decided = colour.load(std::memory_order_relaxed);
  if (decided == UNDECIDED) {
    decided = term::may_write_escapes(1) && term::log_colour(term::is_terminal(1)) ? ON : OFF;
    colour.store(decided, std::memory_order_relaxed);
  }
  return decided == ON;
}

std::string_view sgr_prefix(logging::Level level) {
  switch (level) {
    case logging::Level::Error:
      return "\x1b[31m";
    case logging::Level::Warn:
      return "\x1b[33m";
    case logging::Level::Debug:
      return "\x1b[2m";
    case logging::Level::Trace:
      return "\x1b[35m";
    default:
      return {};
  }
}

[[noreturn]] void fatal(std::string_view what, std::string_view why) {
  std::string text(what);
  text += ": ";
  text += why;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::abort();
}

}  // namespace

std::string styled(logging::Level level, std::string_view message, bool colour) {
  std::string_view prefix = sgr_prefix(level);
  if (!colour || prefix.empty()) return std::string(message);
  std::string out(prefix);
  // A reset inside the message would also end the level's colour, so the prefix is repeated after
  // each one: "a RESET b" becomes "prefix a RESET prefix b RESET". Levels without a prefix have
  // already returned unchanged.
  for (size_t start = 0;;) {
    size_t reset = message.find(term::RESET, start);
    if (reset == std::string_view::npos) {
      out += message.substr(start);
      break;
    }
    out += message.substr(start, reset + term::RESET.size() - start);
    out += prefix;
    start = reset + term::RESET.size();
  }
  out += term::RESET;
  return out;
}

bool Logger::enabled(logging::Level level, std::string_view) const {
  return logging::enabled(level);
}

void Logger::log(const logging::Record& record) {
  if (!enabled(record.level, record.target)) return;
  std::string line = styled(record.level, record.message, colour_on());
  line += '\n';
  term::StreamLock lock(stdout);
  // Sampled under the lock, before writing: an error that was already set belongs to earlier
  // output and must stay visible, so only a fresh one is cleared.
  bool failed_before = std::ferror(stdout) != 0;
  (void)term::write(stdout, line);
  // A failed record is dropped without a trace, so that it cannot be taken for a failure of
  // the tool's own output later.
  if (!failed_before && std::ferror(stdout)) std::clearerr(stdout);
}

void Logger::flush() {
  term::StreamLock lock(stdout);
  bool failed_before = std::ferror(stdout) != 0;
  std::fflush(stdout);
  if (!failed_before && std::ferror(stdout)) std::clearerr(stdout);
}

void init(bool quiet) {
  if (!logging::set_logger(instance)) fatal("logger init called twice", logging::SET_LOGGER_ERROR);
  // C allows setvbuf only before any other operation on the stream, so nothing may print to stdout
  // ahead of `init`.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  logging::set_max_level(quiet ? logging::Level::Warn : logging::Level::Info);
  // Comes after the choice made from `quiet`, so DEBUG wins when both are given.
  if (os::env_unicode("DEBUG")) {
    logging::set_max_level(logging::Level::Debug);
    // Backtraces on for this process unless the user chose otherwise; the environment stays
    // as it was, so the browser the tool may start does not inherit the switch.
    err::capture_by_default(true);
  }
}

}  // namespace logger
