// Which configuration files ssh trusts, and reading one: ssh reads the files it must trust
// (the user's own and every included one) only when their owner and permissions pass its
// check, and takes anything that is not a regular file as empty.
#pragma once

#include <string>

#include "fs/fs.hpp"

namespace ssh::detail {

/// ssh's check on the files it must trust: owned by the user or root, writable by no one else.
[[nodiscard]] bool trusted(const fs::FileFacts& facts);

/// One configuration file, as far as ssh would read it.
struct ConfigFile {
  enum class State {
    Read,      // `text` holds the whole file
    Empty,     // not a regular file (a directory, a FIFO, a device), read as empty
    Missing,   // nothing at the path
    Unopened,  // there, but it could not be opened
    Refused,   // ssh would refuse it: owner or permissions, or a failed read
    TooLarge,  // more than FILE_SIZE bytes
  };
  State state;
  std::string text;
};

/// Opens `path` without blocking and reads it whole, up to FILE_SIZE. With `check_trust`, the
/// file (or what stands at the path when it is no regular file) must pass `trusted`.
[[nodiscard]] ConfigFile read_config_file(const std::string& path, bool check_trust);

}  // namespace ssh::detail
