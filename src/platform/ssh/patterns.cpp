#include "patterns.hpp"

#include <algorithm>
#include <cstddef>

#include "fs/fs.hpp"
#include "glob_match.hpp"
#include "ssh/ssh_config.hpp"

namespace ssh::detail {
namespace {

// Whether a component of a glob pattern holds a character glob(3) gives a meaning to.
bool has_glob_magic(std::string_view component) {
  for (size_t i = 0; i < component.size(); ++i) {
    if (component[i] == '\\') {
      ++i;
    } else if (component[i] == '*' || component[i] == '?' || component[i] == '[') {
      return true;
    }
  }
  return false;
}

// A component without magic, its backslashes removed.
std::string unescape(std::string_view component) {
  std::string out;
  for (size_t i = 0; i < component.size(); ++i) {
    if (component[i] == '\\' && i + 1 < component.size()) ++i;
    out += component[i];
  }
  return out;
}

}  // namespace

std::optional<bool> match_pattern(std::string_view text, std::string_view pattern,
                                  err::Budget& work) {
  size_t t = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (!work.spend()) return std::nullopt;
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

std::expected<std::vector<std::string>, text::Message> glob(std::string_view pattern,
                                                            err::Budget& entries) {
  // Paths are built with the separators as the pattern writes them.
  std::vector<std::string> paths{""};
  bool checked = false;  // whether every path is known to exist
  for (;;) {
    size_t start = std::min(pattern.find_first_not_of('/'), pattern.size());
    std::string_view separator = pattern.substr(0, start);
    pattern.remove_prefix(start);
    if (pattern.empty()) {
      // A final '/' keeps the directories only.
      if (!separator.empty()) {
        std::erase_if(paths, [&](std::string& p) {
          bool dir = fs::is_directory(p.empty() ? "." : p);
          p += separator;
          return !dir;
        });
        checked = true;
      }
      break;
    }
    size_t end = std::min(pattern.find('/'), pattern.size());
    std::string_view component = pattern.substr(0, end);
    pattern.remove_prefix(end);
    std::vector<std::string> next;
    if (!has_glob_magic(component)) {
      const std::string name = unescape(component);
      for (const auto& dir : paths)
        next.push_back(dir + std::string(separator) + name);
      checked = false;
    } else {
      // A pattern the matcher does not take matches nothing, as fnmatch's error would.
      const std::optional<ComponentPattern> wanted = ComponentPattern::compile(component);
      bool over = false;
      // Each entry read is counted, "." and ".." too: glob(3) reads them as it reads the others
      // (and `.*` matches them), while the file system layer leaves them out of a listing.
      auto consider = [&](const std::string& base, std::string_view name) {
        if (!entries.spend()) {
          over = true;
          return false;
        }
        if (wanted && wanted->matches(name)) next.push_back(base + std::string(name));
        return true;
      };
      for (const auto& dir : paths) {
        const std::string base = dir + std::string(separator);
        const std::string listed = base.empty() ? "." : base;
        bool opened = fs::visit_directory(
            listed, [&](std::string_view name) { return consider(base, name); });
        if (over) return std::unexpected(entries.reached());
        if (opened && (!consider(base, ".") || !consider(base, "..")))
          return std::unexpected(entries.reached());
      }
      checked = true;
    }
    paths = std::move(next);
  }
  if (!checked) std::erase_if(paths, [](const std::string& p) { return !fs::entry_exists(p); });
  if (paths.size() > FILES.limit) return std::unexpected(err::Budget::reached(FILES));
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace ssh::detail
