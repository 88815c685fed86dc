// The C library's allocation functions, served by one Pool. Linked only into the Linux release
// binary (see src/quarvel/CMakeLists.txt): its C library is musl, whose allocator spreads a
// short run's blocks over more pages than the pool does, and it replaces malloc and friends as
// a whole when the program defines them. C++'s operator new and delete call malloc and free.
#include <cerrno>
#include <cstddef>
#include <new>

#include "memory/pool.hpp"

namespace {

// The first chunk lives in the program's zero-filled data: a run that needs less than this
// maps no memory of its own, and its blocks sit next to the program's other data. Pages of it
// that are never touched cost nothing.
alignas(memory::Pool::ALIGNMENT) std::byte first_chunk[size_t{4} << 20];

// What a run may map. A real run maps a few MiB. The reader's own bounds on what it holds at
// once (a configuration of at most 64 MiB, stored in at most four times that; an object of at
// most 64 MiB with the delta base it is built from) come to about 512 MiB; twice that ends a
// run that has gone wrong with its own report (see the program's handler for failed
// allocations) well before the system refuses memory or kills the process. A test build may
// set a smaller budget.
#ifndef QUARVEL_MEMORY_BUDGET
#define QUARVEL_MEMORY_BUDGET (size_t{1} << 30)
#endif
constexpr size_t BUDGET = QUARVEL_MEMORY_BUDGET;

// Built on first use, never destroyed: blocks may be freed until the process ends.
memory::Pool& pool() {
  alignas(memory::Pool) static std::byte storage[sizeof(memory::Pool)];
  static memory::Pool* instance = ::new (storage) memory::Pool(first_chunk, BUDGET);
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
  return or_enomem(pool().allocate(size));
}

void free(void* block) {
  pool().deallocate(block);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return or_enomem(nullptr);
  return or_enomem(pool().allocate(count * size, true));
}

void* realloc(void* block, size_t size) {
  return or_enomem(pool().reallocate(block, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (!power_of_two(alignment)) return errno = EINVAL, nullptr;
  return or_enomem(pool().allocate_aligned(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!power_of_two(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* block = pool().allocate_aligned(alignment, size);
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
