#include "logger.hpp"

#include "log/log.hpp"

namespace logger {

void init(bool quiet) {
  logging::set_max_level(quiet ? logging::Level::Warn : logging::Level::Info);
}

}  // namespace logger
