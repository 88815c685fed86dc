#include "trust.hpp"

#include <cerrno>

#include "ssh/ssh_config.hpp"

namespace ssh::detail {

bool trusted(const fs::FileFacts& facts) {
  return facts.owned_by_user_or_admin && !facts.writable_by_others;
}

ConfigFile read_config_file(const std::string& path, bool check_trust) {
  using State = ConfigFile::State;
  fs::FileFacts facts;
  auto fd = fs::open_read(path, facts);
  if (!fd && (fd.error() == EISDIR || fd.error() == fs::NOT_REGULAR)) {
    // Anything but a regular file reads as empty, once what the path names passes the check
    // (open_read gave its facts: it was opened and looked at).
    return {check_trust && !trusted(facts) ? State::Refused : State::Empty, {}};
  }
  if (!fd) return {fs::is_missing(fd.error()) ? State::Missing : State::Unopened, {}};
  if (check_trust && !trusted(facts)) return {State::Refused, {}};
  auto text = fs::read_to_end(fd->get(), FILE_SIZE.limit, static_cast<size_t>(facts.size));
  if (!text) return {State::Refused, {}};
  if (text->size() > FILE_SIZE.limit) return {State::TooLarge, {}};
  return {State::Read, std::move(*text)};
}

}  // namespace ssh::detail
