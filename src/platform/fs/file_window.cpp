#include "fs/file_window.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace fs {
namespace {

// The position of the last line feed in `v`, npos when there is none. Records are short, so
// the search goes back eight bytes at a time and only looks at single bytes in the word that
// holds a line feed.
size_t last_lf(std::string_view v) {
  constexpr uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
  size_t n = v.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, v.data() + n - 8, 8);
    const uint64_t x = word ^ (ONES * '\n');  // a zero byte where a line feed was
    if (((x - ONES) & ~x & HIGHS) != 0) break;
    n -= 8;
  }
  while (n > 0)
    if (v[--n] == '\n') return n;
  return std::string_view::npos;
}

}  // namespace

FileWindow::FileWindow(fs::UniqueFd fd, uint64_t size, size_t window)
    : fd_(std::move(fd)), size_(size), window_(std::max<size_t>(window, 1)) {}

FileWindow::FileWindow(std::string_view text, size_t window)
    : text_(text), size_(text.size()), window_(std::max<size_t>(window, 1)) {}

bool FileWindow::read(uint64_t offset, char* out, size_t length) {
  if (error_ != 0) return false;
  if (!fd_) {
    std::memcpy(out, text_.data() + offset, length);
    return true;
  }
  auto got = fs::read_at(fd_.get(), offset, out, length);
  if (!got) {
    error_ = got.error();
    return false;
  }
  if (*got != length) {
    error_ = EIO;  // the file shrank since its size was taken
    return false;
  }
  return true;
}

bool FileWindow::load(uint64_t start) {
  size_t length = static_cast<size_t>(std::min<uint64_t>(window_, size_));
  start = std::min(start, size_ - length);
  if (!memory_) memory_ = std::make_unique_for_overwrite<char[]>(window_);
  length_ = length;
  buffer_ = std::string_view(memory_.get(), length);
  buffer_valid_ = read(start, memory_.get(), length);
  start_ = start;
  return buffer_valid_;
}

std::string_view FileWindow::view_reading(uint64_t offset, size_t length) {
  if (offset >= size_ || error_ != 0) return {};
  length = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
  if (covers(offset, length)) return std::string_view(buffer_).substr(offset - start_, length);
  if (length <= window_) {
    if (!load(offset - std::min<uint64_t>({offset, lead_, window_ - length}))) return {};
    return std::string_view(buffer_).substr(offset - start_, length);
  }
  long_.resize(length);
  if (!read(offset, long_.data(), length)) return {};
  return long_;
}

std::string_view FileWindow::piece(uint64_t offset, size_t length) {
  if (offset >= size_ || error_ != 0 || length == 0) return {};
  if (!covers(offset, 1) && !load(offset)) return {};
  length = static_cast<size_t>(std::min<uint64_t>(length, start_ + length_ - offset));
  return std::string_view(buffer_).substr(offset - start_, length);
}

void FileWindow::centre(uint64_t offset) {
  if (offset >= size_ || covers(offset, 1)) return;
  load(offset - std::min<uint64_t>(offset, window_ / 2));
}

uint64_t FileWindow::find_lf(uint64_t from, uint64_t limit) {
  const uint64_t end = limit < size_ - std::min(from, size_) ? from + limit : size_;
  while (from < end) {
    // What the window holds from `from` on, or a fresh window from there.
    std::string_view v = piece(from, static_cast<size_t>(std::min<uint64_t>(window_, end - from)));
    if (v.empty()) return NPOS;
    if (const void* lf = std::memchr(v.data(), '\n', v.size()))
      return from + static_cast<uint64_t>(static_cast<const char*>(lf) - v.data());
    from += v.size();
  }
  return NPOS;
}

std::optional<std::pair<uint64_t, uint64_t>> FileWindow::line_in_window(uint64_t lo,
                                                                        uint64_t offset) const {
  if (!buffer_valid_ || error_ != 0 || offset < start_ || offset >= start_ + length_ || lo > offset)
    return std::nullopt;
  const std::string_view w = buffer_;
  const size_t at = static_cast<size_t>(offset - start_);
  const size_t from = lo > start_ ? static_cast<size_t>(lo - start_) : 0;
  uint64_t line_start;
  if (size_t lf = last_lf(w.substr(from, at - from)); lf != std::string_view::npos) {
    line_start = start_ + from + lf + 1;
  } else if (lo >= start_) {
    line_start = lo;
  } else {
    return std::nullopt;  // the line starts before the window
  }
  const void* end = std::memchr(w.data() + at, '\n', w.size() - at);
  if (end == nullptr) return std::nullopt;
  return std::pair(line_start,
                   start_ + static_cast<uint64_t>(static_cast<const char*>(end) - w.data()));
}

uint64_t FileWindow::rfind_lf(uint64_t lo, uint64_t end) {
  end = std::min(end, size_);
  while (end > lo) {
    // The part of [lo, end) the window holds (or one window's worth ending at `end`).
    uint64_t from = end - std::min<uint64_t>(end - lo, window_);
    if (!covers(end - 1, 1)) {
      if (!load(from)) return NPOS;
    }
    from = std::max({from, start_, lo});
    std::string_view v = std::string_view(buffer_).substr(from - start_, end - from);
    if (size_t lf = last_lf(v); lf != std::string_view::npos) return from + lf;
    end = from;
  }
  return NPOS;
}

}  // namespace fs
