// The tool's logger: every record that passes the level filter is one line on standard output,
// styled by level (Error red, Warn yellow, Info plain, Debug dimmed, Trace magenta).
//
// Colour is decided once, at the first record written, by the log's colour rule
// (term::log_colour) for standard output.
#pragma once

#include <string>
#include <string_view>

#include "log/log.hpp"

namespace logger {

/// The stateless logger installed in the facade; one static instance exists for the process.
class Logger final : public logging::Logger {
 public:
  /// True when `level` passes the facade's maximum level.
  bool enabled(logging::Level level, std::string_view target) const override;
  /// Writes the message, styled by level, and a line feed as one unit under standard output's
  /// lock. Write errors are dropped.
  void log(const logging::Record& record) override;
  /// Writes out what standard output buffers; errors are dropped.
  void flush() override;
};

/// Installs the logger and sets the level: Warn when `quiet`, else Info; Debug whenever the
/// environment variable DEBUG is set to valid UTF-8 (any value). When DEBUG raised the level,
/// errors capture stack backtraces by default for this process (err::capture_by_default);
/// QUARVEL_BACKTRACE, when set, still decides ("0" off, any other value on). Nothing is written
/// to the environment, so the programs the process starts (the browser) do not inherit the
/// switch. Makes standard output line-buffered. A second call is fatal: the reason goes to
/// standard error and the process aborts.
void init(bool quiet);

/// The text written for a message at `level`, without its line feed: plain for Info or when
/// `colour` is off; otherwise the level's SGR prefix, the message with the prefix repeated
/// after every reset sequence inside it, and a reset.
std::string styled(logging::Level level, std::string_view message, bool colour);

}  // namespace logger
