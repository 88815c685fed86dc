// Fuzzes the reftable parser: header and footer checks, then lookups that walk the ref index,
// the restart points and the records of arbitrary bytes. Every error must be safe to show on a
// terminal; the names looked up include one taken from the input.
//
// Whatever block size the header declares, a lookup reads a table at most a few times over
// (each block to its own length, through a window of 4 KiB; an index may lead through the same
// block once per level).
//
// A mutated table almost never keeps a footer that repeats the header and carries a matching
// CRC-32, so nearly every input would stop at the footer check. Inputs that look like a table
// therefore get their footer repaired first (header copied in, CRC recomputed), which lets the
// fuzzer reach the blocks; the footer checks themselves are simple and covered by unit tests.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <zlib.h>

#include "fuzz_files.hpp"
#include "git/refs/reftable.hpp"

namespace {

void repair_footer(std::string& bytes) {
  if (bytes.size() < 5 || bytes.compare(0, 4, "REFT") != 0) return;
  const auto version = static_cast<unsigned char>(bytes[4]);
  if (version != 1 && version != 2) return;
  const size_t header = version == 1 ? 24 : 28;
  const size_t footer = version == 1 ? 68 : 72;
  if (bytes.size() < header + footer) return;
  char* f = bytes.data() + bytes.size() - footer;
  std::memmove(f, bytes.data(), header);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(f), static_cast<uInt>(footer - 4));
  for (int i = 0; i < 4; ++i)
    f[footer - 4 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
}

// A table in memory that counts the bytes read from it.
class CountingSource final : public git::reftable::Source {
 public:
  CountingSource(std::string_view bytes, uint64_t& read) : bytes_(bytes), read_(read) {}
  uint64_t size() const override { return bytes_.size(); }
  err::Result<void> read(uint64_t offset, size_t length, char* out) const override {
    read_ += length;
    return bytes_.read(offset, length, out);
  }

 private:
  git::reftable::BytesSource bytes_;
  uint64_t& read_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  repair_footer(bytes);
  uint64_t read = 0;
  auto table =
      git::reftable::Table::open(std::make_unique<CountingSource>(bytes, read), "fuzz.ref");
  fuzz::expect_safe(table);
  if (!table) return 0;
  for (std::string_view name :
       {std::string_view(), std::string_view("HEAD"), std::string_view("refs/heads/main"),
        std::string_view("refs/tags/v1.0"), std::string_view("\xff\xff"),
        std::string_view(bytes).substr(0, 12)}) {
    read = 0;
    fuzz::expect_safe(table->find(name));
    // A block at most once per index level (32) and once more through the window, plus a
    // window per block read.
    if (read > 34 * (size + 4096)) __builtin_trap();
  }
  return 0;
}
