#include "installation/git_for_windows.hpp"

#include <string_view>

#include "fs/fs.hpp"
#include "text/ascii.hpp"

namespace installation {
namespace {

// The folders inside a Git for Windows installation that hold the real git.exe (in bin/), one
// per architecture; the `cmd` and `bin` folders at the root hold launchers of it.
constexpr std::string_view PREFIXES[] = {"mingw64", "clangarm64", "mingw32", "ucrt64"};

bool ends_with_folder(std::string_view path, std::string_view name) {
  if (path.size() <= name.size() || path[path.size() - name.size() - 1] != '/') return false;
  return text::ascii::to_lower(path.substr(path.size() - name.size())) == name;
}

std::string_view parent(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> git_root(os::GetEnv env, fs::PathStyle style) {
  if (style == fs::PathStyle::Posix) return std::nullopt;
  const char* path = env("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t semicolon = rest.find(';');
    std::string dir = fs::generic_form(rest.substr(0, semicolon), style);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    // Quotes around an entry are allowed in PATH on Windows.
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
      dir = dir.substr(1, dir.size() - 2);
    while (dir.size() > 1 && dir.ends_with('/') && dir.size() > fs::root_length(dir, style))
      dir.pop_back();
    if (dir.empty() || !fs::is_absolute(dir, style)) continue;
    if (!fs::is_regular_file((dir.ends_with('/') ? dir : dir + "/") + "git.exe")) continue;
    // <root>/cmd/git.exe, <root>/bin/git.exe, <root>/mingw64/bin/git.exe.
    std::string_view root;
    if (ends_with_folder(dir, "cmd")) {
      root = parent(dir);
    } else if (ends_with_folder(dir, "bin")) {
      root = parent(dir);
      for (std::string_view prefix : PREFIXES)
        if (ends_with_folder(root, prefix)) root = parent(root);
    }
    // The first git.exe on PATH is the one that runs: when it is in no installation's layout,
    // none is known.
    if (root.empty()) return std::nullopt;
    return std::string(root);
  }
  return std::nullopt;
}

std::string git_prefix(const std::string& root) {
  for (std::string_view prefix : PREFIXES) {
    std::string dir = root + "/" + std::string(prefix);
    if (fs::is_directory(dir)) return dir;
  }
  return root;
}

}  // namespace installation
