// A small logging facade: levels, one process-wide maximum level, an install-once logger slot,
// and emit functions that test the level before any message text is built. A record's message
// is made of literals, numbers and text::Message parts only (text/message.hpp), so outside text
// reaches a logger escaped.
#pragma once

#include <cstddef>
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
}  // namespace detail

/// One part of a record's message: a string literal (checked while compiling, as a
/// text::Message literal is), a text::Literal, a number, or a text::Message (in which outside
/// text appears only in a shown form). A std::string, a std::string_view, a char pointer or a
/// character is none of them. A part made from a message refers to it: parts live only as the
/// arguments of the emit functions below.
class Part {
 public:
  constexpr Part() = default;
  template <size_t N>
  consteval Part(const char (&literal)[N]) : own_(literal) {}
  template <size_t N>
  Part(char (&)[N]) = delete;
  Part(text::Literal literal) : own_(literal) {}
  Part(const text::Message& message) : message_(&message) {}
  template <text::MessageNumber T>
  Part(T number) : kind_(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned) {
    if constexpr (std::is_signed_v<T>) {
      signed_ = number;
    } else {
      unsigned_ = number;
    }
  }

  /// Appends the part to `message`.
  void append_to(text::Message& message) const {
    switch (kind_) {
      case Kind::Signed:
        message += signed_;
        break;
      case Kind::Unsigned:
        message += unsigned_;
        break;
      case Kind::Text:
        message += message_ != nullptr ? *message_ : own_;
        break;
    }
  }

 private:
  enum class Kind { Text, Signed, Unsigned };
  Kind kind_ = Kind::Text;
  text::Message own_;
  const text::Message* message_ = nullptr;
  long long signed_ = 0;
  unsigned long long unsigned_ = 0;
};

/// Emits one record whose message is the concatenation of the parts given (up to eight).
/// Nothing is built when the level does not pass or no logger is installed.
void emit(Level level, std::string_view target, const Part& p0, const Part& p1 = {},
          const Part& p2 = {}, const Part& p3 = {}, const Part& p4 = {}, const Part& p5 = {},
          const Part& p6 = {}, const Part& p7 = {});

inline void error(std::string_view target, const Part& p0, const Part& p1 = {}, const Part& p2 = {},
                  const Part& p3 = {}, const Part& p4 = {}, const Part& p5 = {},
                  const Part& p6 = {}, const Part& p7 = {}) {
  emit(Level::Error, target, p0, p1, p2, p3, p4, p5, p6, p7);
}
inline void warn(std::string_view target, const Part& p0, const Part& p1 = {}, const Part& p2 = {},
                 const Part& p3 = {}, const Part& p4 = {}, const Part& p5 = {}, const Part& p6 = {},
                 const Part& p7 = {}) {
  emit(Level::Warn, target, p0, p1, p2, p3, p4, p5, p6, p7);
}
inline void info(std::string_view target, const Part& p0, const Part& p1 = {}, const Part& p2 = {},
                 const Part& p3 = {}, const Part& p4 = {}, const Part& p5 = {}, const Part& p6 = {},
                 const Part& p7 = {}) {
  emit(Level::Info, target, p0, p1, p2, p3, p4, p5, p6, p7);
}
inline void debug(std::string_view target, const Part& p0, const Part& p1 = {}, const Part& p2 = {},
                  const Part& p3 = {}, const Part& p4 = {}, const Part& p5 = {},
                  const Part& p6 = {}, const Part& p7 = {}) {
  emit(Level::Debug, target, p0, p1, p2, p3, p4, p5, p6, p7);
}
inline void trace(std::string_view target, const Part& p0, const Part& p1 = {}, const Part& p2 = {},
                  const Part& p3 = {}, const Part& p4 = {}, const Part& p5 = {},
                  const Part& p6 = {}, const Part& p7 = {}) {
  emit(Level::Trace, target, p0, p1, p2, p3, p4, p5, p6, p7);
}

}  // namespace logging
