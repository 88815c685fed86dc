// Trust declared through `safe.directory`, read as current Git reads it.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "config/config_loader.hpp"
#include "config/safe_directory.hpp"
#include "fs/fs.hpp"

namespace git::detail {
namespace {

// The real path of a directory costs about the square of its components: realpath(3) reads
// each prefix, and the system walks each prefix from the root (a path 1,000 levels deep takes
// a tenth of a second). This bounds what the values of one check may cost in all, each path
// resolved once; a real configuration names a few dozen paths of a few dozen components.
constexpr size_t MAX_RESOLUTION_WORK = size_t(1) << 23;

// Real paths of the values' directories, each resolved once, within MAX_RESOLUTION_WORK.
class Resolver {
 public:
  err::Result<std::optional<std::string>> real_path(const std::string& path) {
    if (auto it = known_.find(path); it != known_.end()) return it->second;
    size_t components = static_cast<size_t>(std::count(path.begin(), path.end(), '/')) + 1;
    work_ += components * components;
    if (work_ > MAX_RESOLUTION_WORK)
      return err::fail(
          text::Message("Refusing to resolve more safe.directory paths: they name more than ") +
          MAX_RESOLUTION_WORK + " steps of directories in all");
    return known_.emplace(path, fs::real_path(path)).first->second;
  }

 private:
  std::unordered_map<std::string, std::optional<std::string>> known_;
  size_t work_ = 0;
};

// Git's normalisation of a `safe.directory` value: the real path, where the last component
// need not exist ("/srv/*" resolves "/srv" and keeps "*"); nullopt when it cannot be resolved.
err::Result<std::optional<std::string>> real_path_of_value(std::string path, Resolver& resolver) {
  // A path that does not exist has no real path: it is not resolved only to fail.
  auto exists = fs::link_status(path);
  if (exists || !fs::is_missing(exists.error())) {
    auto real = resolver.real_path(path);
    if (!real || *real) return real;
  }
  while (path.size() > 1 && path.ends_with('/'))
    path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string last = path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  auto dir = resolver.real_path(slash == 0 ? "/" : path.substr(0, slash));
  if (!dir) return std::unexpected(std::move(dir.error()));
  // An existing last component that does not resolve (a broken link) fails as in Git.
  if (!*dir || fs::link_status(path)) return std::nullopt;
  return (**dir == "/" ? "" : **dir) + "/" + last;
}

}  // namespace

err::Result<bool> declared_safe(const std::string& top, GetEnv env) {
  auto config = load_config(nullptr, env);
  if (!config) return std::unexpected(std::move(config.error()));
  auto real_top = fs::real_path(top);
  if (!real_top) return false;
  Resolver resolver;
  bool safe = false;
  for (const auto& value : config->get_all("safe", std::nullopt, "directory")) {
    if (!value || value->empty()) {
      safe = false;
    } else if (*value == "*") {
      safe = true;
    } else {
      auto allowed = interpolate_path(*value, false, env);
      if (!allowed || (!allowed->starts_with('/') && *allowed != ".")) continue;
      auto normalized = real_path_of_value(*allowed, resolver);
      if (!normalized) return std::unexpected(std::move(normalized.error()));
      if (!*normalized) continue;
      if ((*normalized)->ends_with("/*")) {
        if (real_top->starts_with(
                std::string_view(**normalized).substr(0, (*normalized)->size() - 1)))
          safe = true;
      } else if (**normalized == *real_top) {
        safe = true;
      }
    }
  }
  return safe;
}

}  // namespace git::detail
