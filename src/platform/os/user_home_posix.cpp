#include <unistd.h>

#if !defined(__linux__)
#include <pwd.h>
#endif

#include "fs/fs.hpp"
#include "os/user_home.hpp"

namespace os {

namespace {

#if defined(__linux__)
// The passwd file, bounded: a passwd file is small; a larger one is not read at all.
std::optional<std::string> read_passwd() {
  constexpr size_t MAX_PASSWD = size_t(16) << 20;
  auto text = fs::read_small_file("/etc/passwd", MAX_PASSWD);
  if (!text || text->size() > MAX_PASSWD) return std::nullopt;
  return std::move(*text);
}
#endif

}  // namespace

std::optional<std::string> user_home(const std::string& user) {
#if defined(__linux__)
  // The release binary is static and cannot load glibc's NSS modules: the file is read directly.
  auto text = read_passwd();
  if (!text) return std::nullopt;
  return passwd_home(*text, user);
#else
  struct passwd* pw = ::getpwnam(user.c_str());
  if (pw == nullptr || pw->pw_dir == nullptr) return std::nullopt;
  return std::string(pw->pw_dir);
#endif
}

std::optional<std::string> current_user_home() {
#if defined(__linux__)
  auto text = read_passwd();
  if (!text) return std::nullopt;
  return passwd_home_by_uid(*text, ::getuid());
#else
  struct passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr || pw->pw_dir == nullptr) return std::nullopt;
  return std::string(pw->pw_dir);
#endif
}

}  // namespace os
