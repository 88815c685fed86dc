// Windows has no look-up relative to a directory handle in its documented file API: a directory
// "held" is its path, and each name is looked up through the whole path.
#include <cerrno>
#include <string>

#include "fs/directory.hpp"
#include "fs/path.hpp"

namespace fs {
namespace {

std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.ends_with('/')) path.push_back('/');
  return path.append(name);
}

}  // namespace

SysResult<Directory> Directory::open(const std::string& path) {
  auto found = fs::status(path);
  if (!found) return std::unexpected(found.error());
  if (found->kind != Kind::Directory) return std::unexpected(ENOTDIR);
  return Directory(generic_form(path));
}

SysResult<Directory> Directory::open_child(std::string_view name) const {
  std::string path = joined(path_, name);
  auto found = fs::link_status(path);
  if (!found) return std::unexpected(found.error());
  if (found->kind == Kind::Symlink) return std::unexpected(ELOOP);
  if (found->kind != Kind::Directory) return std::unexpected(ENOTDIR);
  return Directory(std::move(path));
}

Directory::Entry Directory::entry(std::string_view name) const {
  auto found = fs::link_status(joined(path_, name));
  if (!found) return Entry::Missing;
  if (found->kind == Kind::Symlink) return Entry::Link;
  return found->kind == Kind::Directory ? Entry::Directory : Entry::Other;
}

SysResult<Status> Directory::status(const std::string& path, bool follow) const {
  const std::string whole = path.empty() ? path_ : joined(path_, path);
  return follow ? fs::status(whole) : fs::link_status(whole);
}

std::optional<std::string> Directory::read_link(std::string_view name, size_t max) const {
  return fs::read_link(joined(path_, name), max);
}

}  // namespace fs
