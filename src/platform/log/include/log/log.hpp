// A small logging facade: levels, one process-wide maximum level, an install-once logger slot,
// and emit functions that test the level before any message text is built. A record's message
// is made of literals, numbers and text::Message parts only (text/message.hpp), so outside text
// reaches a logger escaped.
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>
#include <utility>

#include "text/message.hpp"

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

/// What a record's message is made of: string literals, numbers, and text::Message values (in
/// which outside text appears only in a shown form). A std::string, a std::string_view, a char
/// pointer or a character is none of them.
template <class Part>
concept MessagePart =
    std::same_as<std::remove_cvref_t<Part>, text::Message> ||
    std::same_as<std::remove_cvref_t<Part>, text::Literal> ||
    text::MessageNumber<std::remove_cvref_t<Part>> ||
    (std::is_lvalue_reference_v<Part> && std::is_array_v<std::remove_reference_t<Part>> &&
     std::same_as<std::remove_extent_t<std::remove_reference_t<Part>>, const char>);
}  // namespace detail

/// Emits one record whose message is the concatenation of `parts`. Nothing is built when the
/// level does not pass or no logger is installed.
template <class... Parts>
requires(detail::MessagePart<Parts> && ...) void emit(Level level, std::string_view target,
                                                      Parts&&... parts) {
  if (!enabled(level)) return;
  text::Message message;
  ((message += parts), ...);
  detail::dispatch(level, target, message.view(), {}, 0);
}

template <class... Parts>
requires(detail::MessagePart<Parts> && ...) void error(std::string_view target, Parts&&... parts) {
  emit(Level::Error, target, std::forward<Parts>(parts)...);
}
template <class... Parts>
requires(detail::MessagePart<Parts> && ...) void warn(std::string_view target, Parts&&... parts) {
  emit(Level::Warn, target, std::forward<Parts>(parts)...);
}
template <class... Parts>
requires(detail::MessagePart<Parts> && ...) void info(std::string_view target, Parts&&... parts) {
  emit(Level::Info, target, std::forward<Parts>(parts)...);
}
template <class... Parts>
requires(detail::MessagePart<Parts> && ...) void debug(std::string_view target, Parts&&... parts) {
  emit(Level::Debug, target, std::forward<Parts>(parts)...);
}
template <class... Parts>
requires(detail::MessagePart<Parts> && ...) void trace(std::string_view target, Parts&&... parts) {
  emit(Level::Trace, target, std::forward<Parts>(parts)...);
}

}  // namespace logging
