#include "os/env.hpp"

#include "text/text.hpp"

namespace os {

std::optional<std::string_view> env(const char* name) {
  const char* value = process_env(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::optional<std::string_view> env_unicode(const char* name) {
  auto value = env(name);
  if (value && !text::valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace os
