#include "memory/pool.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pages.hpp"

namespace memory {

namespace {

// Every block is preceded by this header, which tells what the block is. The kinds are spread
// over the whole word, so that stray bytes are not taken for one.
struct Header {
  size_t size;  // the usable size; for an inner block, its distance from the outer block
  size_t kind;
};
// From a chunk: the kind is CLASS_BLOCK plus the class, the size the class size. A free reads
// the class from the kind and checks the size against it.
constexpr size_t CLASS_BLOCK = 0x51c1a55b10c4a11c;
constexpr size_t LARGE_BLOCK = 0x51a7eb10c4ed0a9e;  // mapped on its own
constexpr size_t INNER_BLOCK = 0x5177e4b10c4a1196;  // an aligned block inside a larger one
// The same blocks once freed.
constexpr size_t FREED_CLASS = 0xf4eedc1a55b10c4;
constexpr size_t FREED_LARGE = 0xf4eed1a46eb10c4;
constexpr size_t FREED_INNER = 0xf4eed144e4b10c4;
static_assert(sizeof(Header) == Pool::ALIGNMENT);

// A large block's mapping starts with the links of the pool's list of large blocks.
struct LargeLinks {
  void* prev;
  void* next;
};
// Once the block is freed, the pages that hold its headers stay mapped, read-only, and start
// with this link instead.
struct FreedLarge {
  void* next;   // the list of kept pages
  size_t kept;  // how many bytes are kept
};
static_assert(sizeof(FreedLarge) == sizeof(LargeLinks));
constexpr size_t LARGE_PREFIX = sizeof(LargeLinks) + sizeof(Header);

constexpr size_t CHUNK_SIZE = size_t{2} << 20;
constexpr size_t SMALL_STEP = 16;  // classes 0..15: 16, 32, ..., 256 bytes
constexpr size_t SMALL_LIMIT = 256;

Header* header_of(const void* block) {
  return const_cast<Header*>(static_cast<const Header*>(block)) - 1;
}

size_t page_size() {
  return pages::page_size();
}

size_t round_up(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

// Stops the process on a misuse of the allocator: continuing would hand out one block twice.
[[noreturn]] void misuse(std::string_view what) {
  pages::write_error(what);
  ::abort();
}

// The size of class `index`: 16-byte steps up to 256 bytes, then four classes for every
// doubling.
constexpr size_t size_of_class(size_t index) {
  constexpr size_t small = SMALL_LIMIT / SMALL_STEP;
  if (index < small) return (index + 1) * SMALL_STEP;
  size_t p = 8 + (index - small) / 4;
  return (size_t{1} << p) + ((index - small) % 4 + 1) * (size_t{1} << (p - 2));
}

// Every class's size, looked up on each block carved and each block freed.
constexpr auto CLASS_SIZES = [] {
  std::array<size_t, Pool::CLASS_COUNT> sizes{};
  for (size_t i = 0; i < sizes.size(); ++i)
    sizes[i] = size_of_class(i);
  return sizes;
}();
static_assert(CLASS_SIZES.back() == Pool::LARGEST_CLASS);

// A block handed out and not yet freed, as its headers tell it.
struct Live {
  void* outer;     // the block as the pool handed it out (the outer block of an inner one)
  Header* header;  // the outer block's header
  Header* inner;   // the inner block's header, or null
  size_t index;    // a class block's class
};

// The class of a class block's header, or CLASS_COUNT or more when the header is of another kind.
size_t class_in(const Header* h) {
  return h->kind - CLASS_BLOCK;
}

// Checks `block` before it is used as a block of the pool: a freed block, or a pointer whose
// header names no block, stops the process.
Live live(void* block) {
  Header* h = header_of(block);
  Header* inner = nullptr;
  if (h->kind == INNER_BLOCK) {
    if (h->size < sizeof(Header) || h->size % Pool::ALIGNMENT != 0)
      misuse("free(): invalid pointer\n");
    inner = h;
    block = static_cast<std::byte*>(block) - h->size;
    h = header_of(block);
  }
  size_t index = class_in(h);
  if (index < Pool::CLASS_COUNT) {
    // A class block's size is exactly its class's.
    if (CLASS_SIZES[index] != h->size) misuse("free(): invalid pointer\n");
  } else {
    index = 0;
    switch (h->kind) {
      case LARGE_BLOCK:
        if ((h->size + LARGE_PREFIX) % page_size() != 0) misuse("free(): invalid pointer\n");
        break;
      case FREED_CLASS:
      case FREED_LARGE:
      case FREED_INNER:
        misuse("free(): double free\n");
      default:
        misuse("free(): invalid pointer\n");
    }
  }
  if (inner && inner->size >= h->size) misuse("free(): invalid pointer\n");
  return {block, h, inner, index};
}

}  // namespace

// Chunks after the first are mapped; each starts with this link.
struct Pool::Chunk {
  Chunk* next;
  size_t length;
};

size_t Pool::class_of(size_t size) noexcept {
  if (size <= SMALL_LIMIT) return size == 0 ? 0 : (size + SMALL_STEP - 1) / SMALL_STEP - 1;
  // Above 256 bytes, four classes for every doubling: 2^p < size <= 2^(p+1) falls in one of
  // 2^p + 1..4 quarters of 2^p.
  size_t p = static_cast<size_t>(std::bit_width(size - 1)) - 1;
  size_t quarter = (size - 1 - (size_t{1} << p)) >> (p - 2);
  return SMALL_LIMIT / SMALL_STEP + (p - 8) * 4 + quarter;
}

size_t Pool::class_size(size_t index) noexcept {
  return CLASS_SIZES[index];
}

Pool::Pool(std::span<std::byte> first, size_t budget) noexcept : budget_(budget) {
  // The chunk's usable part starts aligned and ends on a whole block.
  auto start = reinterpret_cast<uintptr_t>(first.data());
  size_t skip = round_up(start, ALIGNMENT) - start;
  if (first.size() > skip) {
    next_ = first.data() + skip;
    end_ = next_ + (first.size() - skip) / ALIGNMENT * ALIGNMENT;
  }
}

Pool::~Pool() {
  while (large_) {
    void* mapping = large_;
    auto* links = static_cast<LargeLinks*>(mapping);
    large_ = links->next;
    auto* h = reinterpret_cast<Header*>(links + 1);
    pages::release(mapping, round_up(LARGE_PREFIX + h->size, page_size()));
  }
  while (freed_large_) {
    auto* kept = static_cast<FreedLarge*>(freed_large_);
    freed_large_ = kept->next;
    pages::release(kept, kept->kept);
  }
  while (chunks_) {
    Chunk* c = chunks_;
    chunks_ = c->next;
    pages::release(c, c->length);
  }
}

void* Pool::map(size_t length) noexcept {
  if (length > budget_ - mapped_) {
    // The first refusal opens the reserve, for whatever reports the failure.
    if (!exhausted_) budget_ = budget_ > SIZE_MAX - RESERVE ? SIZE_MAX : budget_ + RESERVE;
    exhausted_ = true;
    return nullptr;
  }
  void* p = pages::map(length);
  if (!p) return nullptr;
  mapped_ += length;
  return p;
}

void Pool::unmap(void* mapping, size_t length) noexcept {
  pages::trim(mapping, length);
  mapped_ -= length;
}

bool Pool::add_chunk() noexcept {
  void* p = map(CHUNK_SIZE);
  if (!p) return false;
  auto* c = static_cast<Chunk*>(p);
  c->next = chunks_;
  c->length = CHUNK_SIZE;
  chunks_ = c;
  // The rest of the current chunk is given up: at most one block of the largest class.
  next_ = static_cast<std::byte*>(p) + round_up(sizeof(Chunk), ALIGNMENT);
  end_ = static_cast<std::byte*>(p) + CHUNK_SIZE;
  return true;
}

void* Pool::carve(size_t index, bool& fresh) noexcept {
  if (void* block = free_[index]) {
    std::memcpy(&free_[index], block, sizeof(void*));
    header_of(block)->kind = CLASS_BLOCK + index;
    fresh = false;
    return block;
  }
  size_t need = sizeof(Header) + CLASS_SIZES[index];
  if (static_cast<size_t>(end_ - next_) < need && !add_chunk()) return nullptr;
  auto* h = reinterpret_cast<Header*>(next_);
  h->size = CLASS_SIZES[index];
  h->kind = CLASS_BLOCK + index;
  next_ += need;
  fresh = true;
  return h + 1;
}

void* Pool::map_large(size_t size) noexcept {
  if (size > SIZE_MAX / 2) return nullptr;
  size_t length = round_up(LARGE_PREFIX + size, page_size());
  void* mapping = map(length);
  if (!mapping) return nullptr;
  auto* links = static_cast<LargeLinks*>(mapping);
  links->prev = nullptr;
  links->next = large_;
  if (large_) static_cast<LargeLinks*>(large_)->prev = mapping;
  large_ = mapping;
  auto* h = reinterpret_cast<Header*>(links + 1);
  h->size = length - LARGE_PREFIX;
  h->kind = LARGE_BLOCK;
  return h + 1;
}

void* Pool::allocate(size_t size, bool zeroed) noexcept {
  if (size > LARGEST_CLASS) return map_large(size);  // a fresh mapping reads as zeroes
  size_t index = class_of(size);
  bool fresh = false;
  void* block = carve(index, fresh);
  if (block && zeroed && !fresh) std::memset(block, 0, CLASS_SIZES[index]);
  return block;
}

void* Pool::allocate_aligned(size_t alignment, size_t size) noexcept {
  if (alignment <= ALIGNMENT) return allocate(size);
  if (size > SIZE_MAX / 2 || alignment > SIZE_MAX / 4) return nullptr;
  // An outer block with room for the alignment and an inner header; the inner header tells
  // how far back the outer block starts.
  std::byte* block = static_cast<std::byte*>(allocate(size + alignment + sizeof(Header)));
  if (!block) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(block + sizeof(Header));
  std::byte* inner = block + (round_up(start, alignment) - reinterpret_cast<uintptr_t>(block));
  Header* h = header_of(inner);
  h->size = static_cast<size_t>(inner - block);
  h->kind = INNER_BLOCK;
  return inner;
}

void Pool::deallocate(void* block) noexcept {
  if (!block) return;
  // Most blocks freed are class blocks, not inner ones: the checks of live(), for that kind.
  Header* h = header_of(block);
  if (const size_t index = class_in(h); index < CLASS_COUNT) {
    if (CLASS_SIZES[index] != h->size) misuse("free(): invalid pointer\n");
    h->kind = FREED_CLASS;
    std::memcpy(block, &free_[index], sizeof(void*));
    free_[index] = block;
    return;
  }
  Live b = live(block);
  if (b.inner) b.inner->kind = FREED_INNER;
  if (b.header->kind == LARGE_BLOCK) {
    void* mapping = reinterpret_cast<std::byte*>(b.header) - sizeof(LargeLinks);
    auto* links = static_cast<LargeLinks*>(mapping);
    if (links->prev)
      static_cast<LargeLinks*>(links->prev)->next = links->next;
    else
      large_ = links->next;
    if (links->next) static_cast<LargeLinks*>(links->next)->prev = links->prev;
    // The pages up to the last header stay, marked and read-only: freeing the block again
    // reads them, and no new mapping can take their place.
    const size_t length = LARGE_PREFIX + b.header->size;
    const auto* last = b.inner ? b.inner + 1 : b.header + 1;
    const size_t kept = round_up(static_cast<size_t>(reinterpret_cast<const std::byte*>(last) -
                                                     static_cast<std::byte*>(mapping)),
                                 page_size());
    b.header->kind = FREED_LARGE;
    auto* freed = static_cast<FreedLarge*>(mapping);
    freed->next = freed_large_;
    freed->kept = kept;
    freed_large_ = mapping;
    if (length > kept) unmap(static_cast<std::byte*>(mapping) + kept, length - kept);
    pages::protect_read_only(mapping, kept);
    return;
  }
  b.header->kind = FREED_CLASS;
  std::memcpy(b.outer, &free_[b.index], sizeof(void*));
  free_[b.index] = b.outer;
}

size_t Pool::usable_size(const void* block) noexcept {
  if (!block) return 0;
  Live b = live(const_cast<void*>(block));
  return b.inner ? b.header->size - b.inner->size : b.header->size;
}

void* Pool::reallocate(void* block, size_t size) noexcept {
  if (!block) return allocate(size);
  size_t have = usable_size(block);
  if (size <= have) return block;
  void* moved = allocate(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, have);
  deallocate(block);
  return moved;
}

}  // namespace memory
