// The C library's allocation functions for a test build of the program, served by a pool that
// gives nothing more once its budget has refused a request: memory that has run out stays out,
// so that even the report of the failure cannot allocate. The program must then still end with
// its one fixed line (its handler of failed allocations must not call itself without end).
#include <cerrno>
#include <cstddef>
#include <new>

#include "memory/pool.hpp"

namespace {

alignas(memory::Pool::ALIGNMENT) std::byte first_chunk[size_t{4} << 20];

memory::Pool& pool() {
  alignas(memory::Pool) static std::byte storage[sizeof(memory::Pool)];
  static memory::Pool* instance = ::new (storage) memory::Pool(first_chunk, size_t{8} << 20);
  return *instance;
}

void* or_enomem(void* block) {
  if (!block) errno = ENOMEM;
  return block;
}

bool power_of_two(size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  return or_enomem(pool().exhausted() ? nullptr : pool().allocate(size));
}

void free(void* block) {
  pool().deallocate(block);
}

void* calloc(size_t count, size_t size) {
  if (pool().exhausted() || (size != 0 && count > SIZE_MAX / size)) return or_enomem(nullptr);
  return or_enomem(pool().allocate(count * size, true));
}

void* realloc(void* block, size_t size) {
  return or_enomem(pool().exhausted() ? nullptr : pool().reallocate(block, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (!power_of_two(alignment)) return errno = EINVAL, nullptr;
  return or_enomem(pool().exhausted() ? nullptr : pool().allocate_aligned(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!power_of_two(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* block = pool().exhausted() ? nullptr : pool().allocate_aligned(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}

void* memalign(size_t alignment, size_t size) {
  return aligned_alloc(alignment, size);
}

size_t malloc_usable_size(void* block) {
  return memory::Pool::usable_size(block);
}

}  // extern "C"
