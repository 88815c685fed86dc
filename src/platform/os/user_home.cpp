#include "os/user_home.hpp"

#if !defined(__linux__)
#include <pwd.h>
#endif

#include "fs/fs.hpp"
#include "text/text.hpp"

namespace os {

std::optional<std::string> passwd_home(std::string_view passwd, std::string_view user) {
  if (user.empty()) return std::nullopt;
  while (!passwd.empty()) {
    std::string_view line = text::take_line(passwd);
    if (line.empty() || line.front() == '#' || line.front() == '+' || line.front() == '-') continue;
    // name:password:uid:gid:gecos:home:shell (the shell may be missing on old files)
    std::string_view fields[7];
    size_t count = 0;
    for (;;) {
      size_t colon = line.find(':');
      if (count < 7) fields[count] = line.substr(0, colon);
      ++count;
      if (colon == std::string_view::npos) break;
      line.remove_prefix(colon + 1);
    }
    if (count < 6 || count > 7 || fields[0] != user) continue;
    return std::string(fields[5]);
  }
  return std::nullopt;
}

std::optional<std::string> user_home(const std::string& user) {
#if defined(__linux__)
  // Bounded: a passwd file is small; a larger one is not read at all.
  constexpr size_t MAX_PASSWD = size_t(16) << 20;
  auto text = fs::read_small_file("/etc/passwd", MAX_PASSWD);
  if (!text || text->size() > MAX_PASSWD) return std::nullopt;
  return passwd_home(*text, user);
#else
  struct passwd* pw = ::getpwnam(user.c_str());
  if (pw == nullptr || pw->pw_dir == nullptr) return std::nullopt;
  return std::string(pw->pw_dir);
#endif
}

}  // namespace os
