/*
 * Wraps open_read so that a missing path becomes an empty optional and other failures an error
 * naming the path; the shorter form drops the status.
 */
#include "fs/fs.hpp"
#include "text/message.hpp"

namespace fs {

err::Result<std::optional<UniqueFd>> open_readonly(const std::string& path) {
  Status st;
  return open_readonly(path, st);
}

err::Result<std::optional<UniqueFd>> open_readonly(const std::string& path, Status& status) {
  auto fd = open_read(path, status);
  if (fd) return std::optional<UniqueFd>(std::move(*fd));
  if (is_missing(fd.error())) return std::nullopt;
  return err::fail("Could not open " + text::shown(path) + ": " + error_text(fd.error()));
}

}  // namespace fs
