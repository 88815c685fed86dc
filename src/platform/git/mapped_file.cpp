/*
 * Opens files read-only and hands back their contents as a memory map or, from a descriptor, as a
 * string. Opening by path runs open_readonly, then map, which checks the descriptor itself, so the
 * type and size belong to the file that gets mapped. A missing file travels as nullopt, apart from
 * errors. Each mapping has one owner, and moving it empties the source.
 */
#include "mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace git {

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this check, self-assignment would unmap the region and then keep pointing at it.
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

std::expected<std::string, int> read_to_end(int fd, size_t limit) {
  // The buffer grows with the data: most files read this way are small, and the limit only
  // guards against huge ones.
  std::string data;
  size_t got = 0;
  while (got <= limit) {
    // Doubles from 256 but stops at limit + 1, the one extra byte that reveals an oversized file:
    // with limit 1000 the sizes run 256, 512, 1001.
    if (data.size() == got) data.resize(std::min(limit + 1, std::max<size_t>(256, 2 * got)));
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the tail that was allocated but never filled.
  data.resize(got);
  return data;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

err::Result<std::optional<int>> open_readonly(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return std::optional<int>(fd);
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  return err::fail("Could not open " + path + ": " + err::os_error_text(errno));
}

err::Result<MappedFile> MappedFile::map(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return err::fail("Could not inspect " + path + ": " + err::os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return err::fail("Could not map " + path + ": not a regular file");
  }
  MappedFile file;
  // mmap rejects a zero length, so an empty file keeps the null view.
  if (st.st_size > 0) {
    void* data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      int e = errno;
      ::close(fd);
      return err::fail("Could not map " + path + ": " + err::os_error_text(e));
    }
    // The mapping outlives the descriptor, which can therefore be closed below.
    file.data_ = data;
    file.size_ = static_cast<size_t>(st.st_size);
  }
  ::close(fd);
  return file;
}

err::Result<std::optional<MappedFile>> MappedFile::open(const std::string& path) {
  auto fd = open_readonly(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (!*fd) return std::nullopt;
  // map now owns the descriptor, so no path here closes it.
  auto file = map(**fd, path);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::optional<MappedFile>(std::move(*file));
}

}  // namespace git
