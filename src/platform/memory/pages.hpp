// What the pool asks of the system: pages of memory, given back whole or in part, a way to
// make pages read-only, and a last line on standard error. One file per system family
// implements these (pages_posix.cpp, pages_windows.cpp).
#pragma once

#include <cstddef>
#include <string_view>

namespace memory::pages {

/// The size of a page; mappings and the parts given back are multiples of it.
[[nodiscard]] size_t page_size() noexcept;

/// `length` bytes of fresh zero-filled read-write pages, or nullptr when the system refuses.
[[nodiscard]] void* map(size_t length) noexcept;

/// Gives back a whole mapping that map() made, `length` bytes from its start (what is still
/// committed of it; a part given back with trim() goes with it).
void release(void* mapping, size_t length) noexcept;

/// Gives back the pages of `length` bytes at `part`, the tail of a mapping that map() made.
/// The rest of the mapping stays usable, and no other mapping takes the place of the part.
void trim(void* part, size_t length) noexcept;

/// Makes `length` bytes of pages at `start` read-only.
void protect_read_only(void* start, size_t length) noexcept;

/// Writes `line` to standard error, unbuffered, ignoring failure.
void write_error(std::string_view line) noexcept;

}  // namespace memory::pages
