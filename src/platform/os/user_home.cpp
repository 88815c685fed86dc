#include "os/user_home.hpp"

#include "text/text.hpp"

namespace os {

namespace {

// The fields of a passwd line (`name:password:uid:gid:gecos:home:shell`).
struct PasswdLine {
  std::string_view name, uid;
};

// The home field of the first well-formed line that `wanted` accepts. NIS compatibility lines
// (starting with `+` or `-`), comments and blank lines are skipped.
template <class Wanted>
std::optional<std::string> find_home(std::string_view passwd, Wanted wanted) {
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
    if (count < 6 || count > 7 || !wanted(PasswdLine{fields[0], fields[2]})) continue;
    return std::string(fields[5]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> passwd_home(std::string_view passwd, std::string_view user) {
  if (user.empty()) return std::nullopt;
  return find_home(passwd, [&](const PasswdLine& line) { return line.name == user; });
}

std::optional<std::string> passwd_home_by_uid(std::string_view passwd, unsigned long uid) {
  const std::string wanted = std::to_string(uid);
  return find_home(passwd, [&](const PasswdLine& line) {
    // The same number written with leading zeros is the same id.
    std::string_view id = line.uid;
    while (id.size() > 1 && id.front() == '0')
      id.remove_prefix(1);
    return !line.uid.empty() &&
           line.uid.find_first_not_of("0123456789") == std::string_view::npos && id == wanted;
  });
}

}  // namespace os
