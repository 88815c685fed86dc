// What a stat(2) record says in the terms of fs::Status, for the POSIX files of the layer.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "fs/fs.hpp"

namespace fs {

inline Status status_from(const struct stat& st) {
  Status out;
  out.kind = S_ISREG(st.st_mode)   ? Kind::Regular
             : S_ISDIR(st.st_mode) ? Kind::Directory
             : S_ISLNK(st.st_mode) ? Kind::Symlink
                                   : Kind::Other;
  out.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.file_id = static_cast<uint64_t>(st.st_ino);
  return out;
}

}  // namespace fs
