// zlib streams of loose objects and pack entries.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace git {

/// Inflates the zlib stream at the start of `in`, which must produce exactly
/// `size` bytes and end there. Sets `consumed` to the number of input bytes the
/// stream took. `origin` labels errors (escaped there). The caller bounds `size`.
[[nodiscard]] err::Result<std::string> inflate_exact(std::string_view in, size_t size,
                                                     size_t& consumed, const std::string& origin);

/// inflate_exact over a stream whose bytes arrive in pieces: `next` yields the next piece,
/// empty when there is no more. Reads no piece beyond the end of the stream.
[[nodiscard]] err::Result<std::string> inflate_exact_pieces(
    const std::function<std::string_view()>& next, size_t size, const std::string& origin);

/// Inflates at most `capacity` bytes from the start of the zlib stream `in`
/// into `out`, without checking the rest of the stream. Yields the number of
/// bytes produced.
[[nodiscard]] err::Result<size_t> inflate_prefix(std::string_view in, char* out, size_t capacity,
                                                 const std::string& origin);

/// inflate_prefix over a stream whose bytes arrive in pieces, as for inflate_exact_pieces.
[[nodiscard]] err::Result<size_t> inflate_prefix_pieces(
    const std::function<std::string_view()>& next, char* out, size_t capacity,
    const std::string& origin);

}  // namespace git
