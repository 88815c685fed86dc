// A memory allocator for one short run of one thread.
//
// A run of quarvel makes a few thousand small allocations and frees most of them again before
// it ends; what costs is not the bookkeeping but every page touched for the first time. The
// pool therefore keeps blocks close together: small blocks come in 48 size classes, carved one
// after the other from a few large chunks (the first one can be a buffer the caller hands in,
// so that the smallest runs map nothing at all), and freed blocks wait on one list per class for
// the next request of that class. Blocks above the largest class are mapped one by one and
// unmapped when freed. Nothing is ever coalesced or returned to the system before the pool
// ends.
//
// The pool maps at most a given budget; past it a request is refused as when the system has no
// memory left, and a small reserve then opens so that the failure can still be reported.
//
// Every block carries a header saying what it is. A block that is freed is marked as such (a
// large block's first page stays mapped, read-only, for that), so that freeing it again, or
// freeing a pointer the pool never handed out, is caught: the pool writes one line on standard
// error and aborts the process rather than hand out one block twice.
//
// Not thread-safe: a pool serves one thread (quarvel runs one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace memory {

class Pool {
 public:
  /// Every block starts at a multiple of this.
  static constexpr size_t ALIGNMENT = 16;
  /// The largest size class; larger blocks are mapped one by one.
  static constexpr size_t LARGEST_CLASS = 64 * 1024;
  static constexpr size_t CLASS_COUNT = 48;

  /// Mapped past the budget once it is exhausted, for reporting the failure.
  static constexpr size_t RESERVE = size_t{16} << 20;

  /// `first`, if given, is the first chunk to carve (16-byte aligned, zero-filled, never freed
  /// by the pool); further chunks are mapped as they are needed, up to `budget` bytes in all
  /// (chunks, large blocks and the pages kept for freed large blocks). The first request that
  /// the budget refuses raises it by RESERVE, once.
  explicit Pool(std::span<std::byte> first = {}, size_t budget = SIZE_MAX) noexcept;
  /// Unmaps every chunk and every large block still allocated.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// A block of at least `size` bytes, or nullptr when memory is exhausted (or `size` is
  /// absurd). A request of 0 bytes gets a block of its own. With `zeroed` the block reads as
  /// zeroes; a block that was never used is known to be zero and is not written.
  [[nodiscard]] void* allocate(size_t size, bool zeroed = false) noexcept;
  /// A block of at least `size` bytes starting at a multiple of `alignment` (a power of two).
  [[nodiscard]] void* allocate_aligned(size_t alignment, size_t size) noexcept;
  /// Gives a block back; nullptr is ignored. A block already freed, or a pointer that is no
  /// block of the pool, stops the process (see above).
  void deallocate(void* block) noexcept;
  /// The block resized to `size` bytes, its content kept up to the smaller size: the same
  /// block when it is large enough, else a new one (the old one is then freed). nullptr when
  /// memory is exhausted; the old block is then left as it was.
  [[nodiscard]] void* reallocate(void* block, size_t size) noexcept;
  /// How many bytes of `block` may be used.
  [[nodiscard]] static size_t usable_size(const void* block) noexcept;
  /// The bytes mapped so far (the first chunk not counted), and whether the budget has refused
  /// a request.
  [[nodiscard]] size_t mapped() const noexcept { return mapped_; }
  [[nodiscard]] bool exhausted() const noexcept { return exhausted_; }

  /// The size class a request of `size` bytes (at most LARGEST_CLASS) falls in, and its size.
  [[nodiscard]] static size_t class_of(size_t size) noexcept;
  [[nodiscard]] static size_t class_size(size_t index) noexcept;

 private:
  struct Chunk;
  [[nodiscard]] void* carve(size_t index, bool& fresh) noexcept;
  [[nodiscard]] void* map_large(size_t size) noexcept;
  [[nodiscard]] bool add_chunk() noexcept;
  [[nodiscard]] void* map(size_t length) noexcept;
  void unmap(void* mapping, size_t length) noexcept;

  std::array<void*, CLASS_COUNT> free_{};  // one list per class, linked through the blocks
  std::byte* next_ = nullptr;              // where the current chunk's unused part starts
  std::byte* end_ = nullptr;
  Chunk* chunks_ = nullptr;      // the mapped chunks, newest first
  void* large_ = nullptr;        // the mapped large blocks, newest first
  void* freed_large_ = nullptr;  // the first pages of freed large blocks, newest first
  size_t budget_;
  size_t mapped_ = 0;
  bool exhausted_ = false;
};

}  // namespace memory
