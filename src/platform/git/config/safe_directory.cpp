// Trust declared through `safe.directory`, read as current Git reads it.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config_loader.hpp"
#include "config/safe_directory.hpp"
#include "fs/directory.hpp"
#include "fs/fs.hpp"
#include "fs/path.hpp"

namespace git::detail {
namespace {

// The values one check reads: a real configuration names a few dozen, a large shared machine
// thousands. Each costs a look-up of its path even when it names nothing.
constexpr err::Bound SAFE_DIRECTORY_VALUES{"check", uint64_t(1) << 18, "safe.directory values"};
// The path components the system walks to resolve the values: a look-up in a directory held
// open, or the opening of one from a directory held, walks one; a directory opened by its path
// walks them all (about 0.1 to 0.6 microseconds each). Thousands of values below directories
// 2,000 levels deep walk a few thousand; the bound is reached only by values that make the
// reader open many deep directories anew, in a few seconds.
constexpr err::Bound SAFE_DIRECTORY_WORK{"walk", uint64_t(1) << 22,
                                         "path components resolving safe.directory values"};
// Longest chain of symbolic links one path may pass through, as Git allows.
constexpr int MAX_LINKS = 32;
// Directories held open at once (the parents that the values being resolved share), and the
// levels a directory is opened down from one held, at most (fewer than are held, so that a
// descent never drops the directory it starts from).
constexpr size_t HELD_DIRECTORIES = 16;
constexpr size_t STEPS_DOWN = 8;
// The longest symbolic link text read (PATH_MAX on Linux).
constexpr size_t MAX_LINK_TEXT = 4096;

// `name` in the directory `dir` (a root such as `/` or `C:/` ends in its separator already).
std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.ends_with('/')) path += '/';
  return path.append(name);
}

// Real paths of the values' directories. A path is resolved one component at a time from the
// real directory its parent resolved to, and each name in a real directory is looked up once for
// all the values, in that directory held open: values below one deep directory walk it once,
// and each value then costs a step. The real directories met are nodes (a parent and a name),
// so that what is kept grows with the names met, not with their depth.
class Resolver {
 public:
  using Node = uint32_t;
  static constexpr Node ROOT = 0;

  /// A real path, and its node where the reader resolves paths itself.
  struct Real {
    Node node;
    std::string path;
  };

  /// The real directory (or file) that `path` names, nullopt when it cannot be resolved.
  err::Result<std::optional<Real>> resolve(const std::string& path) {
    if (fs::NATIVE == fs::PathStyle::Windows) {
      // Windows resolves the path, links and all, as Git for Windows' real path does (the
      // final path of the file opened); the components walked are counted as elsewhere.
      if (auto r = work_.charge(components(path)); !r) return std::unexpected(std::move(r.error()));
      auto real = fs::real_path(path);
      if (!real) return std::nullopt;
      return Real{NONE, std::move(*real)};
    }
    int links = 0;
    auto node = path.starts_with('/') ? resolve(ROOT, path, links) : resolve_from_here(path, links);
    if (!node) return std::unexpected(std::move(node.error()));
    if (!*node) return std::nullopt;
    return Real{**node, path_of(**node)};
  }

  /// Whether `name` names anything in the real directory `dir`, a broken link too.
  err::Result<bool> exists(const Real& dir, std::string_view name) {
    if (dir.node == NONE) {
      std::string path = joined(dir.path, name);
      if (auto r = work_.charge(components(path)); !r) return std::unexpected(std::move(r.error()));
      return fs::entry_exists(path);
    }
    auto entry = entry_in(dir.node, name);
    if (!entry) return std::unexpected(std::move(entry.error()));
    return *entry != fs::Directory::Entry::Missing;
  }

 private:
  static constexpr Node NONE = std::numeric_limits<Node>::max();

  err::Result<std::optional<Node>> resolve_from_here(const std::string& path, int& links) {
    auto here = fs::current_directory();
    if (!here) return std::nullopt;
    return resolve(ROOT, *here + "/" + path, links);
  }

  // The absolute path of `node`.
  std::string path_of(Node node) const {
    if (node == ROOT) return "/";
    std::vector<Node> chain;
    for (Node n = node; n != ROOT; n = nodes_[n].parent)
      chain.push_back(n);
    std::string path;
    for (auto n = chain.rbegin(); n != chain.rend(); ++n)
      path.append("/").append(nodes_[*n].name);
    return path;
  }
  struct NodeRecord {
    Node parent;
    std::string name;
  };
  struct Held {
    Node node;
    fs::Directory directory;
    uint64_t used;
  };

  err::Result<std::optional<Node>> resolve(Node start, std::string_view path, int& links) {
    Node real = path.starts_with('/') ? ROOT : start;
    for (size_t pos = 0; pos < path.size();) {
      size_t end = std::min(path.find('/', pos), path.size());
      std::string_view name = path.substr(pos, end - pos);
      pos = end + 1;
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        real = nodes_[real].parent;
        continue;
      }
      std::string key = key_of(real, name);
      auto known = known_.find(key);
      if (known == known_.end()) {
        auto found = look_up(real, name, links);
        if (!found) return std::unexpected(std::move(found.error()));
        known = known_.emplace(std::move(key), *found).first;
      }
      if (known->second == NONE) return std::nullopt;
      real = known->second;
    }
    return real;
  }

  // What `name` in the real directory `parent` resolves to: a node of its own, the node its
  // link leads to, or NONE.
  err::Result<Node> look_up(Node parent, std::string_view name, int& links) {
    auto entry = entry_in(parent, name);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (*entry == fs::Directory::Entry::Missing) return NONE;
    if (*entry != fs::Directory::Entry::Link) {
      nodes_.push_back({parent, std::string(name)});
      return static_cast<Node>(nodes_.size() - 1);
    }
    if (++links > MAX_LINKS) return NONE;
    auto target = read_link_in(parent, name);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!*target || (*target)->empty()) return NONE;
    auto resolved = resolve(parent, **target, links);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return resolved->value_or(NONE);
  }

  err::Result<fs::Directory::Entry> entry_in(Node dir, std::string_view name) {
    auto held = directory(dir);
    if (!held) return std::unexpected(std::move(held.error()));
    if (*held) {
      if (auto r = work_.charge(); !r) return std::unexpected(std::move(r.error()));
      return (*held)->entry(name);
    }
    // A directory that cannot be held open is looked up through its path.
    std::string path = joined(path_of(dir), name);
    if (auto r = work_.charge(components(path)); !r) return std::unexpected(std::move(r.error()));
    auto status = fs::link_status(path);
    if (!status) return fs::Directory::Entry::Missing;
    return status->kind == fs::Kind::Symlink     ? fs::Directory::Entry::Link
           : status->kind == fs::Kind::Directory ? fs::Directory::Entry::Directory
                                                 : fs::Directory::Entry::Other;
  }

  err::Result<std::optional<std::string>> read_link_in(Node dir, std::string_view name) {
    auto held = directory(dir);
    if (!held) return std::unexpected(std::move(held.error()));
    if (*held) return (*held)->read_link(name, MAX_LINK_TEXT);
    std::string path = joined(path_of(dir), name);
    if (auto r = work_.charge(components(path)); !r) return std::unexpected(std::move(r.error()));
    return fs::read_link(path, MAX_LINK_TEXT);
  }

  // The real directory `node` held open: one held already, or opened a level at a time from the
  // nearest ancestor held within a few levels (a step each, each level held on the way, so that
  // the parents that values share stay held), or else through its path (the system walks it in
  // one call, and it counts as many steps); nullptr when it cannot be opened.
  err::Result<const fs::Directory*> directory(Node node) {
    ++clock_;
    if (Held* h = held(node)) {
      h->used = clock_;
      return &h->directory;
    }
    std::vector<Node> below{node};  // the levels to open, deepest first
    Held* from = nullptr;
    for (Node up = nodes_[node].parent; !(from = held(up));) {
      if (up == ROOT || below.size() == STEPS_DOWN) break;
      below.push_back(up);
      up = nodes_[up].parent;
    }
    if (from) {
      if (auto r = work_.charge(below.size()); !r) return std::unexpected(std::move(r.error()));
      from->used = clock_;
      const fs::Directory* at = &from->directory;
      for (auto n = below.rbegin(); n != below.rend(); ++n) {
        auto child = at->open_child(nodes_[*n].name);
        if (!child) return nullptr;
        at = &hold(*n, std::move(*child)).directory;
      }
      return at;
    }
    std::string path = path_of(node);
    if (auto r = work_.charge(std::max<uint64_t>(components(path), 1)); !r)
      return std::unexpected(std::move(r.error()));
    auto opened = fs::Directory::open(path);
    if (!opened) return nullptr;
    return &hold(node, std::move(*opened)).directory;
  }

  Held* held(Node node) {
    for (auto& h : held_)
      if (h.node == node) return &h;
    return nullptr;
  }

  // Holds `directory`, in place of the one used longest ago when as many are held as may be.
  Held& hold(Node node, fs::Directory directory) {
    if (held_.size() < HELD_DIRECTORIES) {
      held_.push_back({node, std::move(directory), clock_});
      return held_.back();
    }
    auto oldest = std::min_element(held_.begin(), held_.end(),
                                   [](const Held& a, const Held& b) { return a.used < b.used; });
    *oldest = {node, std::move(directory), clock_};
    return *oldest;
  }

  static uint64_t components(std::string_view path) {
    return static_cast<uint64_t>(std::count(path.begin(), path.end(), '/'));
  }
  static std::string key_of(Node parent, std::string_view name) {
    std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
    return key.append(name);
  }

  std::vector<NodeRecord> nodes_{{ROOT, ""}};
  std::unordered_map<std::string, Node> known_;  // a real directory's node and a name
  std::vector<Held> held_ = [] {
    std::vector<Held> held;
    held.reserve(HELD_DIRECTORIES);  // held directories stay where they are
    return held;
  }();
  uint64_t clock_ = 0;
  err::Budget work_{SAFE_DIRECTORY_WORK};
};

// Git's normalisation of a `safe.directory` value: the real path, where the last component
// need not exist ("/srv/*" resolves "/srv" and keeps "*"); nullopt when it cannot be resolved.
err::Result<std::optional<std::string>> real_path_of_value(std::string path, Resolver& resolver) {
  auto real = resolver.resolve(path);
  if (!real) return std::unexpected(std::move(real.error()));
  if (*real) return std::move((*real)->path);
  while (path.size() > 1 && path.ends_with('/'))
    path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string last = path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  // The directory, its root kept whole (`/`, `C:/`, `//server/share/`).
  const size_t root = fs::root_length(path);
  auto dir = resolver.resolve(slash < root ? path.substr(0, root) : path.substr(0, slash));
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!*dir) return std::nullopt;
  // An existing last component that does not resolve (a broken link) fails as in Git.
  auto exists = resolver.exists(**dir, last);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (*exists) return std::nullopt;
  return joined((*dir)->path, last);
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
