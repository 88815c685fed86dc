// Object kinds and whole objects as the object database yields them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/budget.hpp"
#include "error/error.hpp"

namespace git {

/// The four object kinds, numbered as in pack entry headers.
enum class ObjectKind { Commit = 1, Tree = 2, Blob = 3, Tag = 4 };

/// "commit", "tree", "blob" or "tag".
std::string_view kind_name(ObjectKind kind);

/// The kind named exactly `name`, nullopt for anything else.
[[nodiscard]] std::optional<ObjectKind> kind_from_name(std::string_view name);

/// An object's kind and its inflated data (deltas applied).
struct Object {
  ObjectKind kind = ObjectKind::Blob;
  std::string data;
};

/// The largest object the reader inflates whole (only a tag reached through
/// deltas is read whole; nothing else is).
inline constexpr size_t MAX_OBJECT_SIZE = 64u << 20;

/// The bytes one object database may produce in total, by inflating and by
/// applying deltas, before it refuses to go on. A damaged or hostile repository
/// (long delta chains of large objects, objects that name each other) then costs
/// a bounded amount of work instead of minutes.
inline constexpr uint64_t MAX_INFLATED_TOTAL = 256u << 20;

/// That allowance as a bound: each read charges, before it does the work, the number of bytes it
/// is about to produce.
inline constexpr err::Bound INFLATED_TOTAL{"inflate", MAX_INFLATED_TOTAL,
                                           "bytes of objects in one run"};

}  // namespace git
