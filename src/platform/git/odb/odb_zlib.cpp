/*
 * Inflates zlib streams, either to an exact declared size or only as far as a given number of
 * bytes. The input is pulled from a callback piece by piece, and the functions that take one
 * contiguous view wrap it in a callback that yields it once, so a single loop serves both forms.
 * An RAII wrapper owns the zlib state for the length of a call. Failures come back as errors
 * labelled with the origin, and an empty piece before the stream's end counts as truncation.
 */
#include "odb/odb_zlib.hpp"

#include "text/text.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace git {

namespace {

// A z_stream set up for `in`, ended on destruction.
class Inflater {
 public:
  explicit Inflater(std::string_view in) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
    ok_ = inflateInit(&stream_) == Z_OK;
  }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  // A copy would share zlib's internal state, and both destructors would then end it.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  // Zeroed because inflateInit reads the allocator fields; null ones select zlib's own allocation
  // functions.
  z_stream stream_{};
  bool ok_ = false;
};

err::Error corrupt(const std::string& origin, const text::Message& what) {
  return err::Error("Corrupt zlib stream in " + text::shown(origin) + ": " + what);
}

}  // namespace

namespace {

// inflate_exact_pieces, and the number of input bytes the stream took in `consumed`.
err::Result<std::string> inflate_exact_stream(const std::function<std::string_view()>& next,
                                              size_t size, const std::string& origin,
                                              size_t& consumed) {
  // Started without input, so avail_in is 0 and the first pass of the loop asks `next` for a
  // piece.
  Inflater inflater({});
  if (!inflater.ok()) return err::fail("Could not start inflating " + text::shown(origin));
  // The buffer grows with the data that actually arrives, up to one byte beyond `size`, so
  // that a stream that is too long shows itself: a declared size costs nothing by itself.
  constexpr size_t FIRST_CHUNK = 16 << 10;
  // The extra byte also keeps the buffer from being empty for size 0, so doubling it can work. For
  // size 100000 the lengths are 16384, 32768, 65536 and then 100001.
  std::string out(std::min(size + 1, FIRST_CHUNK), '\0');
  z_stream& s = inflater.stream();
  int rc = Z_OK;
  while (rc == Z_OK) {
    // A new piece is requested only once the last one is used up, so `next` may reuse its memory
    // between calls.
    if (s.avail_in == 0) {
      std::string_view in = next();
      if (in.empty()) return std::unexpected(corrupt(origin, "truncated"));
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      s.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
    }
    size_t have = s.total_out;
    // At most `size` bytes are written here, so a buffer of the full `size` + 1 bytes is never
    // full and avail_out below is above 0. Growing may move the buffer, which is why next_out is
    // set anew on each pass.
    if (have == out.size()) out.resize(std::min(size + 1, 2 * out.size()));
    s.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    s.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - have, UINT_MAX));
    rc = inflate(&s, Z_NO_FLUSH);
    if (s.total_out > size)
      return std::unexpected(
          corrupt(origin, text::Message("more data than the declared ") + size + " bytes"));
    // No progress for want of input: the next piece follows.
    if (rc == Z_BUF_ERROR && s.avail_in == 0) rc = Z_OK;
  }
  // Both conditions are needed: the end of the stream shows that zlib accepted its checksum, the
  // count that the declared size was right. total_in leaves out bytes of the last piece that
  // follow the stream, and the resize drops the spare byte.
  if (rc == Z_STREAM_END && s.total_out == size) {
    consumed = s.total_in;
    out.resize(size);
    return out;
  }
  if (rc == Z_STREAM_END)
    return std::unexpected(corrupt(
        origin, text::Message("the stream ended after ") + s.total_out + " of " + size + " bytes"));
  if (rc == Z_BUF_ERROR) return std::unexpected(corrupt(origin, "truncated"));
  return std::unexpected(
      corrupt(origin, s.msg != nullptr ? text::shown(s.msg) : text::Message("inflate failed")));
}

// A stream source that yields `in` once, then nothing.
std::function<std::string_view()> one_piece(std::string_view in) {
  // The second call returns an empty view, which the loops report as truncation if the stream has
  // not ended. The view is not copied, so its bytes must outlive the returned function.
  return [in, given = false]() mutable -> std::string_view {
    if (given) return {};
    given = true;
    return in;
  };
}

}  // namespace

err::Result<std::string> inflate_exact_pieces(const std::function<std::string_view()>& next,
                                              size_t size, const std::string& origin) {
  size_t consumed = 0;
  return inflate_exact_stream(next, size, origin, consumed);
}

err::Result<std::string> inflate_exact(std::string_view in, size_t size, size_t& consumed,
                                       const std::string& origin) {
  return inflate_exact_stream(one_piece(in), size, origin, consumed);
}

// Stops when `out` is full or the stream ends, whichever is first. A stream that ends early is no
// error here: the caller compares the returned count with what it wanted. With capacity 0 `next`
// is never called.
err::Result<size_t> inflate_prefix_pieces(const std::function<std::string_view()>& next, char* out,
                                          size_t capacity, const std::string& origin) {
  Inflater inflater({});
  if (!inflater.ok()) return err::fail("Could not start inflating " + text::shown(origin));
  z_stream& s = inflater.stream();
  s.next_out = reinterpret_cast<Bytef*>(out);
  s.avail_out = static_cast<uInt>(capacity);
  while (s.avail_out > 0) {
    if (s.avail_in == 0) {
      std::string_view in = next();
      if (in.empty()) return std::unexpected(corrupt(origin, "truncated"));
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      s.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT_MAX));
    }
    int rc = inflate(&s, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // zlib's Z_BUF_ERROR is not fatal: with the input used up, the next pass fetches another piece
    // and goes on.
    if (rc == Z_BUF_ERROR && s.avail_in == 0) continue;
    if (rc == Z_BUF_ERROR) return std::unexpected(corrupt(origin, "truncated"));
    if (rc != Z_OK)
      return std::unexpected(
          corrupt(origin, s.msg != nullptr ? text::shown(s.msg) : text::Message("inflate failed")));
  }
  return static_cast<size_t>(s.total_out);
}

err::Result<size_t> inflate_prefix(std::string_view in, char* out, size_t capacity,
                                   const std::string& origin) {
  return inflate_prefix_pieces(one_piece(in), out, capacity, origin);
}

}  // namespace git
