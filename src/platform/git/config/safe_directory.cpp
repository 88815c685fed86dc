// Trust declared through `safe.directory`, read as current Git reads it.
#include <optional>
#include <string>

#include "config/config_loader.hpp"
#include "config/safe_directory.hpp"
#include "fs/fs.hpp"

namespace git::detail {
namespace {

// Git's normalisation of a `safe.directory` value: the real path, where the last component
// need not exist ("/srv/*" resolves "/srv" and keeps "*"); nullopt when it cannot be resolved.
std::optional<std::string> real_path_of_value(std::string path) {
  if (auto real = fs::real_path(path)) return real;
  while (path.size() > 1 && path.ends_with('/'))
    path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string last = path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  auto dir = fs::real_path(slash == 0 ? "/" : path.substr(0, slash));
  // An existing last component that does not resolve (a broken link) fails as in Git.
  if (!dir || fs::link_status(path)) return std::nullopt;
  return (*dir == "/" ? "" : *dir) + "/" + last;
}

}  // namespace

err::Result<bool> declared_safe(const std::string& top, GetEnv env) {
  auto config = load_config(nullptr, env);
  if (!config) return std::unexpected(std::move(config.error()));
  auto real_top = fs::real_path(top);
  if (!real_top) return false;
  bool safe = false;
  for (const auto& value : config->get_all("safe", std::nullopt, "directory")) {
    if (!value || value->empty()) {
      safe = false;
    } else if (*value == "*") {
      safe = true;
    } else {
      auto allowed = interpolate_path(*value, false, env);
      if (!allowed || (!allowed->starts_with('/') && *allowed != ".")) continue;
      auto normalized = real_path_of_value(*allowed);
      if (!normalized) continue;
      if (normalized->ends_with("/*")) {
        if (real_top->starts_with(std::string_view(*normalized).substr(0, normalized->size() - 1)))
          safe = true;
      } else if (*normalized == *real_top) {
        safe = true;
      }
    }
  }
  return safe;
}

}  // namespace git::detail
