#include "log/log.hpp"

#include <atomic>

namespace logging {
namespace {

std::atomic<Logger*> installed{nullptr};
std::atomic<int> max{static_cast<int>(Level::Off)};

}  // namespace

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
}  // namespace logging
