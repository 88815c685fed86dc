// A small logging facade: levels, one process-wide maximum level, an install-once logger slot,
// and emit functions that test the level before any message text is built.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace logging {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

/// One record as the installed logger receives it.
struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  std::string_view file;
  int line;
};

/// What an installed logger implements. An installed logger lives for the rest of the process
/// and is never destroyed through the facade (so a static instance needs no destructor at exit).
class Logger {
 public:
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;

 protected:
  ~Logger() = default;
};

/// Installs `logger` for the rest of the process. Returns false (and changes nothing) when a
/// logger is already installed.
[[nodiscard]] bool set_logger(Logger& logger);

/// The description of a refused second installation.
inline constexpr std::string_view SET_LOGGER_ERROR =
    "attempted to set a logger after the logging system was already initialized";

/// The installed logger, or null before installation.
Logger* logger();

/// Asks the installed logger, if any, to write out what it buffers.
void flush();

void set_max_level(Level level);
Level max_level();

/// Whether a record at `level` passes the maximum level.
inline bool enabled(Level level) {
  return level != Level::Off && static_cast<int>(level) <= static_cast<int>(max_level());
}

namespace detail {
void dispatch(Level level, std::string_view target, std::string_view message, std::string_view file,
              int line);

inline void append(std::string& out, std::string_view part) {
  out += part;
}
inline void append(std::string& out, char part) {
  out += part;
}
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) void append(std::string& out, T part) {
  out += std::to_string(part);
}
}  // namespace detail

/// Emits one record whose message is the concatenation of `parts` (texts, characters and
/// integers). Nothing is built when the level does not pass or no logger is installed.
template <class... Parts>
void emit(Level level, std::string_view target, const Parts&... parts) {
  if (!enabled(level)) return;
  std::string message;
  (detail::append(message, parts), ...);
  detail::dispatch(level, target, message, {}, 0);
}

template <class... Parts>
void error(std::string_view target, const Parts&... parts) {
  emit(Level::Error, target, parts...);
}
template <class... Parts>
void warn(std::string_view target, const Parts&... parts) {
  emit(Level::Warn, target, parts...);
}
template <class... Parts>
void info(std::string_view target, const Parts&... parts) {
  emit(Level::Info, target, parts...);
}
template <class... Parts>
void debug(std::string_view target, const Parts&... parts) {
  emit(Level::Debug, target, parts...);
}
template <class... Parts>
void trace(std::string_view target, const Parts&... parts) {
  emit(Level::Trace, target, parts...);
}

}  // namespace logging
