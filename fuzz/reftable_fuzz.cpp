// Fuzzes the reftable parser: header and footer checks, then lookups that walk the ref index,
// the restart points and the records of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "git/reftable.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto table =
      git::reftable::Table::open(std::make_unique<git::reftable::BytesSource>(bytes), "fuzz.ref");
  if (!table) return 0;
  for (std::string_view name :
       {std::string_view(), std::string_view("HEAD"), std::string_view("refs/heads/main"),
        std::string_view("refs/tags/v1.0"), std::string_view("\xff\xff"), bytes.substr(0, 12)})
    (void)table->find(name);
  return 0;
}
