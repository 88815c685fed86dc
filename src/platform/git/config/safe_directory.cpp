// Trust declared through `safe.directory`, read as current Git reads it.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "config/config_loader.hpp"
#include "config/safe_directory.hpp"
#include "fs/fs.hpp"
#include "fs/path.hpp"

namespace git::detail {
namespace {

// The values one check reads: a real configuration names a few dozen, a large shared machine
// thousands. Each costs a look-up of its path even when it names nothing.
constexpr err::Bound SAFE_DIRECTORY_VALUES{"check", uint64_t(1) << 18, "safe.directory values"};
// The path components the system walks to resolve the values (each look-up walks its whole
// path, a few hundred nanoseconds a component): a value below a directory 150 levels deep that
// others share costs 150, a thousand such values 150,000; the bound is reached in seconds.
constexpr err::Bound SAFE_DIRECTORY_WORK{"walk", uint64_t(1) << 24,
                                         "path components resolving safe.directory values"};
// Longest chain of symbolic links one path may pass through, as Git allows.
constexpr int MAX_LINKS = 32;
// The longest symbolic link text read (PATH_MAX on Linux).
constexpr size_t MAX_LINK_TEXT = 4096;

// Real paths of the values' directories. A value's path is resolved one component at a time
// from the real path of its parent, and each directory (a real parent and a name) is looked up
// once for all the values, so that values below one deep directory walk it once. Each look-up
// walks the components of its path again in the system; that is the work counted.
class Resolver {
 public:
  err::Result<std::optional<std::string>> real_path(const std::string& path) {
    if (fs::NATIVE == fs::PathStyle::Windows) {
      // Windows resolves the path, links and all, as Git for Windows' real path does (the
      // final path of the file opened); the components walked are counted as elsewhere.
      auto components = static_cast<uint64_t>(std::count(path.begin(), path.end(), '/'));
      if (auto r = work_.charge(components); !r) return std::unexpected(std::move(r.error()));
      return fs::real_path(path);
    }
    int links = 0;
    if (path.starts_with('/')) return resolve(path, links);
    auto here = fs::current_directory();
    if (!here) return std::nullopt;
    return resolve(*here + "/" + path, links);
  }
  // Whether `real` (a real directory and a name) names anything, a broken link too.
  err::Result<bool> exists(const std::string& real) {
    auto components = static_cast<uint64_t>(std::count(real.begin(), real.end(), '/'));
    if (auto r = work_.charge(components); !r) return std::unexpected(std::move(r.error()));
    return bool(fs::link_status(real));
  }

 private:
  err::Result<std::optional<std::string>> resolve(std::string_view path, int& links) {
    std::string real = "/";
    for (size_t pos = 0; pos < path.size();) {
      size_t end = std::min(path.find('/', pos), path.size());
      std::string_view name = path.substr(pos, end - pos);
      pos = end + 1;
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        real.resize(std::max<size_t>(real.rfind('/'), 1));
        continue;
      }
      std::string entry = (real == "/" ? "" : real) + "/" + std::string(name);
      auto known = known_.find(entry);
      if (known == known_.end()) {
        auto found = look_up(entry, real, links);
        if (!found) return std::unexpected(std::move(found.error()));
        known = known_.emplace(std::move(entry), std::move(*found)).first;
      }
      if (!known->second) return std::nullopt;
      real = *known->second;
    }
    return real;
  }

  // The real path of `entry`, a name in the real directory `parent`.
  err::Result<std::optional<std::string>> look_up(const std::string& entry,
                                                  const std::string& parent, int& links) {
    auto components = static_cast<uint64_t>(std::count(entry.begin(), entry.end(), '/'));
    if (auto r = work_.charge(components); !r) return std::unexpected(std::move(r.error()));
    auto st = fs::link_status(entry);
    if (!st) return std::nullopt;
    if (st->kind != fs::Kind::Symlink) return entry;
    if (++links > MAX_LINKS) return std::nullopt;
    auto target = fs::read_link(entry, MAX_LINK_TEXT);
    if (!target || target->empty()) return std::nullopt;
    if (target->starts_with('/')) return resolve(*target, links);
    return resolve(parent + "/" + *target, links);
  }

  std::unordered_map<std::string, std::optional<std::string>> known_;
  err::Budget work_{SAFE_DIRECTORY_WORK};
};

// Git's normalisation of a `safe.directory` value: the real path, where the last component
// need not exist ("/srv/*" resolves "/srv" and keeps "*"); nullopt when it cannot be resolved.
err::Result<std::optional<std::string>> real_path_of_value(std::string path, Resolver& resolver) {
  auto real = resolver.real_path(path);
  if (!real || *real) return real;
  while (path.size() > 1 && path.ends_with('/'))
    path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string last = path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  // The directory, its root kept whole (`/`, `C:/`, `//server/share/`).
  const size_t root = fs::root_length(path);
  auto dir = resolver.real_path(slash < root ? path.substr(0, root) : path.substr(0, slash));
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!*dir) return std::nullopt;
  std::string joined = (**dir).ends_with('/') ? **dir + last : **dir + "/" + last;
  // An existing last component that does not resolve (a broken link) fails as in Git.
  auto exists = resolver.exists(joined);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (*exists) return std::nullopt;
  return joined;
}

}  // namespace

err::Result<bool> declared_safe(const std::string& top, GetEnv env) {
  auto config = load_config(nullptr, env);
  if (!config) return std::unexpected(std::move(config.error()));
  auto real_top = fs::real_path(top);
  if (!real_top) return false;
  Resolver resolver;
  err::Budget values(SAFE_DIRECTORY_VALUES);
  bool safe = false;
  for (const auto& value : config->get_all("safe", std::nullopt, "directory")) {
    if (auto r = values.charge(); !r) return std::unexpected(std::move(r.error()));
    if (!value || value->empty()) {
      safe = false;
    } else if (*value == "*") {
      safe = true;
    } else {
      auto allowed = interpolate_path(*value, false, env);
      if (!allowed) continue;
      // Windows values name `C:\…` and `C:/…` alike.
      std::string generic = fs::generic_form(*allowed);
      if (!fs::is_absolute(generic) && generic != ".") continue;
      auto normalized = real_path_of_value(std::move(generic), resolver);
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
