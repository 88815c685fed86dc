/*
 * Routes log records to one process-wide logger: emit joins its parts into a message, and dispatch
 * drops it unless a logger is installed and accepts the level and target.
 */
#include "log/log.hpp"

#include <atomic>

namespace logging {
namespace {

std::atomic<Logger*> installed{nullptr};
std::atomic<int> max{static_cast<int>(Level::Off)};

}  // namespace

// Only the first call succeeds; later ones return false and change nothing. The address is kept,
// so the logger must outlive its use here.
bool set_logger(Logger& logger) {
  Logger* expected = nullptr;
  return installed.compare_exchange_strong(expected, &logger);
}

Logger* logger() {
  return installed.load();
}

void flush() {
  if (Logger* current = installed.load()) current->flush();
}

void set_max_level(Level level) {
  // Relaxed suffices: the level publishes no other data.
  max.store(static_cast<int>(level), std::memory_order_relaxed);
}

Level max_level() {
  return static_cast<Level>(max.load(std::memory_order_relaxed));
}

namespace detail {

void dispatch(Level level, std::string_view target, std::string_view message, std::string_view file,
              int line) {
  Logger* logger = installed.load();
  if (logger == nullptr || !logger->enabled(level, target)) return;
  logger->log(Record{level, target, message, file, line});
}

}  // namespace detail

void emit(Level level, std::string_view target, const Part& p0, const Part& p1, const Part& p2,
          const Part& p3, const Part& p4, const Part& p5, const Part& p6, const Part& p7) {
  // Tested before the parts are joined, so a disabled level builds no message.
  if (!enabled(level)) return;
  text::Message message;
  for (const Part* part : {&p0, &p1, &p2, &p3, &p4, &p5, &p6, &p7})
    part->append_to(message);
  detail::dispatch(level, target, message.view(), {}, 0);
}

}  // namespace logging
