// The configuration overrides the environment carries: GIT_CONFIG_COUNT with its numbered
// key/value pairs, and GIT_CONFIG_PARAMETERS (what `git -c` hands to its children).
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "config/config_loader.hpp"
#include "config/config_parse.hpp"
#include "text/ascii.hpp"
#include "text/message.hpp"

namespace git::detail {
namespace {

constexpr const char* COMMAND_LINE = "command line";

// Adds the override `key` = `value` to the loader, the key `section[.subsection].name` split
// as Git splits it: section up to the first dot, name after the last, subsection (kept as
// written) in between. Section and name are compared without case: they go in lower-case.
[[nodiscard]] err::Result<void> add_override(Loader& loader, std::string_view key,
                                             std::optional<std::string_view> value) {
  if (key.empty()) return err::fail("Empty config key");
  size_t last = key.rfind('.');
  if (last == std::string_view::npos || last == 0)
    return err::fail("Key does not contain a section: " + text::shown(key));
  if (last + 1 == key.size())
    return err::fail("Key does not contain variable name: " + text::shown(key));
  size_t first = key.find('.');
  std::string section, name;
  for (char c : key.substr(0, first)) {
    if (!is_key_char(c)) return err::fail("Invalid key: " + text::shown(key));
    section.push_back(text::ascii::to_lower(c));
  }
  std::string_view written_name = key.substr(last + 1);
  for (size_t i = 0; i < written_name.size(); ++i) {
    char c = written_name[i];
    if (!is_key_char(c) || (i == 0 && !text::ascii::is_alpha(c)))
      return err::fail("Invalid key: " + text::shown(key));
    name.push_back(text::ascii::to_lower(c));
  }
  std::optional<std::string_view> subsection;
  if (first != last) {
    subsection = key.substr(first + 1, last - first - 1);
    if (subsection->find('\n') != std::string_view::npos)
      return err::fail("Invalid key (newline): " + text::shown(key));
  }
  return loader.override_entry(section, subsection, name, value,
                               Origin{COMMAND_LINE, false, ConfigScope::Environment});
}

// Reads one shell-single-quoted word at `pos` ('\'' and '\!' may join quoted parts); nullopt
// when the text is not such a word.
std::optional<std::string> dequote_step(std::string_view s, size_t& pos) {
  if (pos >= s.size() || s[pos] != '\'') return std::nullopt;
  std::string out;
  size_t i = pos + 1;
  for (;;) {
    if (i >= s.size()) return std::nullopt;
    char c = s[i++];
    if (c != '\'') {
      out.push_back(c);
      continue;
    }
    if (i + 2 < s.size() && s[i] == '\\' && (s[i + 1] == '\'' || s[i + 1] == '!') &&
        s[i + 2] == '\'') {
      out.push_back(s[i + 1]);
      i += 3;
      continue;
    }
    pos = i;
    return out;
  }
}

[[nodiscard]] err::Result<void> old_style_parameter(Loader& loader, const std::string& text) {
  size_t eq = text.find('=');
  std::string key = text.substr(0, eq);
  if (key.empty()) return err::fail("Bogus config parameter: " + text::shown(text));
  std::optional<std::string_view> value;
  if (eq != std::string::npos) value = std::string_view(text).substr(eq + 1);
  return add_override(loader, key, value);
}

// GIT_CONFIG_PARAMETERS: whitespace-separated 'key=value', 'key'='value' or 'key'= items.
[[nodiscard]] err::Result<void> parameters(Loader& loader, std::string_view env) {
  const auto bogus = [] { return err::fail("Bogus format in GIT_CONFIG_PARAMETERS"); };
  size_t pos = 0;
  while (pos < env.size()) {
    auto key = dequote_step(env, pos);
    if (!key) return bogus();
    if (pos >= env.size() || text::ascii::is_space(env[pos])) {
      if (auto r = old_style_parameter(loader, *key); !r) return r;
    } else if (env[pos] == '=') {
      ++pos;
      std::optional<std::string> value;
      if (pos < env.size() && env[pos] == '\'') {
        value = dequote_step(env, pos);
        if (!value || (pos < env.size() && !text::ascii::is_space(env[pos]))) return bogus();
      } else if (pos < env.size() && !text::ascii::is_space(env[pos])) {
        return bogus();
      }
      if (auto r = add_override(loader, *key, value); !r) return r;
    } else {
      return bogus();
    }
    while (pos < env.size() && text::ascii::is_space(env[pos]))
      ++pos;
  }
  return {};
}

// GIT_CONFIG_COUNT with its GIT_CONFIG_KEY_<i> / GIT_CONFIG_VALUE_<i> pairs.
[[nodiscard]] err::Result<void> counted(Loader& loader, GetEnv env, const char* count_text) {
  char* end = nullptr;
  errno = 0;
  unsigned long count = std::strtoul(count_text, &end, 10);
  if (*end) return err::fail("Bogus count in GIT_CONFIG_COUNT");
  if (count > static_cast<unsigned long>(INT_MAX))
    return err::fail("Too many entries in GIT_CONFIG_COUNT");
  for (unsigned long i = 0; i < count; ++i) {
    std::string k = "GIT_CONFIG_KEY_" + std::to_string(i);
    std::string v = "GIT_CONFIG_VALUE_" + std::to_string(i);
    const char* key = env(k.c_str());
    if (!key) return err::fail(text::Message("Missing config key GIT_CONFIG_KEY_") + i);
    const char* value = env(v.c_str());
    if (!value) return err::fail(text::Message("Missing config value GIT_CONFIG_VALUE_") + i);
    if (auto r = add_override(loader, key, value); !r) return r;
  }
  return {};
}

}  // namespace

[[nodiscard]] err::Result<void> add_environment_overrides(Loader& loader, GetEnv env) {
  if (const char* count = env("GIT_CONFIG_COUNT")) {
    if (auto r = counted(loader, env, count); !r) return r;
  }
  if (const char* params = env("GIT_CONFIG_PARAMETERS")) return parameters(loader, params);
  return {};
}

}  // namespace git::detail
