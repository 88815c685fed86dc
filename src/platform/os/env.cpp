#include "os/env.hpp"

#include <cstring>

#include "env_index.hpp"
#include "text/text.hpp"

namespace os {

EnvIndex::EnvIndex(const char* const* environment) {
  if (environment == nullptr) return;
  // A counting sort by group: count, place each group after the ones before it, fill in order.
  std::array<size_t, GROUPS> next{};
  size_t count = 0;
  for (const char* const* e = environment; *e != nullptr; ++e, ++count)
    ++next[group_of(**e)];
  size_t at = 0;
  for (size_t g = 0; g < GROUPS; ++g) {
    start_[g] = at;
    at += next[g];
    next[g] = start_[g];
  }
  start_[GROUPS] = at;
  strings_.reset(new const char*[count]);
  for (const char* const* e = environment; *e != nullptr; ++e)
    strings_[next[group_of(**e)]++] = *e;
}

const char* EnvIndex::find(const char* name) const {
  if (name == nullptr || *name == '\0') return nullptr;
  const size_t g = group_of(*name);
  for (size_t i = start_[g]; i < start_[g + 1]; ++i) {
    const char* s = strings_[i];
    // Up to the end of the name or the first difference.
    size_t k = 0;
    while (name[k] != '\0' && name[k] == s[k])
      ++k;
    if (name[k] != '\0' || s[k] != '=') continue;
    // The name is the string's up to an `=`: the string's name, unless the name holds `=`.
    return std::memchr(name, '=', k) == nullptr ? s + k + 1 : nullptr;
  }
  return nullptr;
}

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
