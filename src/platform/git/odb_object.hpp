// Object kinds and whole objects as the object database yields them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

/// The largest object the reader inflates whole (tags are read whole; nothing
/// else is).
inline constexpr size_t MAX_OBJECT_SIZE = 64u << 20;

}  // namespace git
