/*
 * Works on path text alone, never asking the file system. The Windows rules expect `/` as
 * separator, so a path with `\` goes through generic_form before its root is measured.
 */
#include "fs/path.hpp"

namespace fs {
namespace {

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

std::string generic_form(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return std::string(path);
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  // The long forms: `//?/` before a drive, `//?/UNC/` before a share (also written `//./`).
  if (out.starts_with("//?/") || out.starts_with("//./")) {
    // `\\?\UNC\srv\x` is `//?/UNC/srv/x` by now; dropping 4 characters and then `UNC/` leaves
    // `//srv/x`. Anything else after the prefix, as in `//./pipe/x`, keeps it.
    std::string_view rest = std::string_view(out).substr(4);
    if (rest.size() >= 4 && (rest.starts_with("UNC/") || rest.starts_with("unc/")))
      return "//" + std::string(rest.substr(4));
    if (has_drive(rest)) return std::string(rest);
  }
  return out;
}

size_t root_length(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return path.starts_with('/') ? 1 : 0;
  if (has_drive(path)) return path.size() > 2 && path[2] == '/' ? 3 : 2;
  if (!path.starts_with("//") || path.size() == 2 || path[2] == '/')
    return path.starts_with('/') ? 1 : 0;
  // A share: `//server/share/`, both names non-empty.
  size_t server_end = path.find('/', 2);
  if (server_end == std::string_view::npos) return path.size();
  size_t share_end = path.find('/', server_end + 1);
  if (share_end == std::string_view::npos) return path.size();
  // For `//server/share/x` the slashes are found at 8 and 14, so the root is 15 long.
  return share_end + 1;
}

bool is_absolute(std::string_view path, PathStyle style) {
  if (path.starts_with('/')) return true;
  return style == PathStyle::Windows && has_drive(path);
}

}  // namespace fs
