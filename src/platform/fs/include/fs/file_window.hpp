// Positioned reads of a large file through one window of memory: the reader touches only the
// parts of the file a lookup needs, with no mapping to set up, fault in and tear down.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fs/fs.hpp"

namespace fs {

/// A file read through a window of `window` bytes, or (for tests) a text in memory read through
/// the same window. A failed or short read is remembered: from then on views are empty and
/// searches find nothing, and `error()` tells the errno (EIO for a file that shrank).
class FileWindow {
 public:
  static constexpr size_t DEFAULT_WINDOW = 4096;
  static constexpr uint64_t NPOS = UINT64_MAX;

  FileWindow() = default;
  FileWindow(fs::UniqueFd fd, uint64_t size, size_t window = DEFAULT_WINDOW);
  FileWindow(std::string_view text, size_t window);

  uint64_t size() const { return size_; }
  size_t window() const { return window_; }
  /// From now on a view that needs a fresh window has it start up to `bytes` (at most a
  /// quarter of the window) before the view, so that what lies just before is read with it:
  /// objects of a pack that refer to each other are often stored side by side.
  void keep_before(size_t bytes) { lead_ = std::min(bytes, window_ / 4); }
  /// The errno of the first failed read, 0 when none failed.
  int error() const { return error_; }

  /// The bytes [offset, offset + length), cut at the end of the file; valid until the next call.
  /// A range longer than the window is read whole into a buffer of its own.
  std::string_view view(uint64_t offset, size_t length) {
    if (error_ == 0 && covers(offset, length))  // then the range also lies within the file
      return std::string_view(buffer_.data() + (offset - start_), length);
    return view_reading(offset, length);
  }
  /// Up to `length` bytes from `offset`: what the window holds from there, or a fresh window
  /// from there when it holds nothing (for reading a stream piece by piece). Empty only at the
  /// end of the file or after a failed read.
  std::string_view piece(uint64_t offset, size_t length);
  /// The byte at `offset` (below size()), -1 after a failed read.
  int byte(uint64_t offset) {
    std::string_view v = view(offset, 1);
    return v.empty() ? -1 : static_cast<unsigned char>(v[0]);
  }
  /// Loads the window so that it is centred on `offset` (a binary search's next probe).
  void centre(uint64_t offset);
  /// The offset of the first line feed in [from, from + limit), NPOS when there is none.
  uint64_t find_lf(uint64_t from, uint64_t limit = NPOS);
  /// The offset of the last line feed in [lo, end), NPOS when there is none.
  uint64_t rfind_lf(uint64_t lo, uint64_t end);
  /// The line holding `offset` when the window holds all of it, without reading: its start
  /// (just after the last line feed in [lo, offset), or `lo`) and the offset of its line feed.
  /// nullopt when any of that lies outside the window (rfind_lf and find_lf then read on).
  std::optional<std::pair<uint64_t, uint64_t>> line_in_window(uint64_t lo, uint64_t offset) const;

 private:
  std::string_view view_reading(uint64_t offset, size_t length);  // view() when it must read
  bool load(uint64_t start);  // the window from `start` (moved back to fit at the end)
  bool read(uint64_t offset, char* out, size_t length);
  bool covers(uint64_t offset, uint64_t length) const {
    return offset >= start_ && offset - start_ + length <= length_ && buffer_valid_;
  }

  fs::UniqueFd fd_;
  std::string_view text_;  // the memory source, when there is no descriptor
  uint64_t size_ = 0;
  size_t window_ = DEFAULT_WINDOW;
  size_t lead_ = 0;                 // see keep_before
  std::unique_ptr<char[]> memory_;  // window_ bytes, allocated once and never cleared
  std::string_view buffer_;         // the window's bytes
  size_t length_ = 0;
  uint64_t start_ = 0;
  bool buffer_valid_ = false;
  std::string long_;  // a range longer than the window
  int error_ = 0;
};

}  // namespace fs
