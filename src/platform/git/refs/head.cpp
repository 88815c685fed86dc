#include "refs/head.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "odb/odb.hpp"
#include "refs/refs.hpp"
#include "refs/reftable_store.hpp"
#include "text/message.hpp"

namespace git {

namespace {

// Git's SYMREF_MAXDEPTH: HEAD and at most three further symbolic refs, then a
// direct one.
constexpr int MAX_REF_READS = 5;
// Nested annotated tags followed while peeling.
constexpr int MAX_TAG_DEPTH = 1000;
// How much of a tag peeling reads: its "object" and "type" lines, which come first, fit
// within this (48 bytes, then "type ", a kind name of at most 6 letters and a line feed); the
// rest of the tag is never inflated.
constexpr size_t TAG_HEADER_PREFIX = 64;

// An object id as messages give it.
text::Message hex(const ObjectId& id) {
  return text::shown(to_hex(id));
}

// The reference store the format names, for a format whose ids this reader reads; the files
// store takes `head` (see resolve_head).
[[nodiscard]] err::Result<std::unique_ptr<RefBackend>> ref_store(
    const std::string& git_dir, const std::string& common_dir, const RepositoryFormat& format,
    const std::optional<std::string>& head) {
  if (format.object_format && *format.object_format != "sha1")
    return err::fail("The object format " +
                     text::excerpt(*format.object_format, text::Quotes::Single) +
                     " is not supported");
  if (head && (!format.ref_storage || *format.ref_storage == "files"))
    return std::make_unique<RefStore>(git_dir, common_dir, head);
  return open_ref_store(git_dir, common_dir, format.ref_storage);
}

// The direct ref HEAD ends at, with the name it was found under.
struct ResolvedRef {
  RawRef ref;
  std::string name;
};

[[nodiscard]] err::Result<ResolvedRef> follow_head(RefBackend& refs) {
  std::vector<std::string> seen;
  std::string name = "HEAD";
  for (int reads = 1;; ++reads) {
    auto raw = refs.read(name);
    if (!raw) return std::unexpected(std::move(raw.error()));
    if (!*raw) {
      if (reads == 1)
        return err::fail("The reference " + text::excerpt(name, text::Quotes::Single) +
                         " did not exist");
      return err::fail("Branch " + text::excerpt(name, text::Quotes::Single) +
                       " does not have any commits");
    }
    if (!(*raw)->symbolic) return ResolvedRef{std::move(**raw), std::move(name)};
    std::string target = std::move((*raw)->target);
    if (!is_valid_ref_name(target)) {
      return std::unexpected(err::Error(text::excerpt(target, text::Quotes::Single) +
                                        ", the target of " + text::excerpt(name))
                                 .context("The ref name or path is not a valid ref name"));
    }
    seen.push_back(std::move(name));
    for (const std::string& s : seen)
      if (s == target)
        return err::fail("Aborting due to reference cycle with first seen path being " +
                         text::excerpt(target));
    if (reads == MAX_REF_READS)
      return err::fail(text::Message("Refusing to follow more than ") + (MAX_REF_READS - 1) +
                       " levels of indirection");
    name = std::move(target);
  }
}

// The `object` id and the declared `type` of an annotated tag's data.
struct TagHeader {
  ObjectId target;
  ObjectKind kind;
};

std::optional<TagHeader> parse_tag_header(std::string_view data) {
  TagHeader tag;
  if (!data.starts_with("object ") || data.size() < 48 || data[47] != '\n' ||
      !parse_hex_id(data.substr(7, 40), tag.target))
    return std::nullopt;
  data.remove_prefix(48);
  if (!data.starts_with("type ")) return std::nullopt;
  size_t lf = data.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  auto kind = kind_from_name(data.substr(5, lf - 5));
  if (!kind) return std::nullopt;
  tag.kind = *kind;
  return tag;
}

// Peels `id` (of kind `kind`) through annotated tags to the first object that
// is not a tag. Only the header lines of each tag are read, and a tag met a
// second time ends the walk.
[[nodiscard]] err::Result<ObjectId> peel(ObjectDatabase& odb, ObjectId id, ObjectKind kind) {
  // The tags met so far; chains are short, and the depth bound keeps the search through them
  // small in the worst case.
  std::vector<ObjectId> seen;
  for (int depth = 0; kind == ObjectKind::Tag; ++depth) {
    if (depth == MAX_TAG_DEPTH)
      return err::fail(text::Message("Refusing to peel more than ") + MAX_TAG_DEPTH +
                       " nested tags");
    if (std::find(seen.begin(), seen.end(), id) != seen.end())
      return err::fail("Aborting due to a cycle of tags through tag " + hex(id));
    seen.push_back(id);
    auto object = odb.read_prefix(id, TAG_HEADER_PREFIX);
    if (!object) return std::unexpected(std::move(object.error()));
    if (!*object) return err::fail("An object with id " + hex(id) + " could not be found");
    auto tag = parse_tag_header((*object)->data);
    if (!tag)
      return std::unexpected(err::Error("Tag " + hex(id) + " is malformed")
                                 .context("An error occurred when trying to resolve an object "
                                          "a reference points to"));
    auto target_kind = odb.kind(tag->target);
    if (!target_kind) return std::unexpected(std::move(target_kind.error()));
    if (!*target_kind)
      return err::fail("An object with id " + hex(tag->target) + " could not be found");
    if (**target_kind != tag->kind)
      return err::fail("Object named " + hex(tag->target) + " was supposed to be of kind " +
                       text::shown(kind_name(tag->kind)) + ", but was kind " +
                       text::shown(kind_name(**target_kind)) + ".");
    id = tag->target;
    kind = **target_kind;
  }
  return id;
}

}  // namespace

err::Result<std::unique_ptr<RefBackend>> open_ref_store(
    const std::string& git_dir, const std::string& common_dir,
    const std::optional<std::string>& ref_storage) {
  if (!ref_storage || *ref_storage == "files")
    return std::make_unique<RefStore>(git_dir, common_dir);
  if (*ref_storage == "reftable") return std::make_unique<ReftableRefStore>(git_dir, common_dir);
  return err::fail("The reference storage format " +
                   text::excerpt(*ref_storage, text::Quotes::Single) + " is not supported");
}

std::optional<std::string> head_branch_ref(RefBackend& refs, bool ids_readable) {
  // Git's refs_resolve_ref_unsafe without RESOLVE_REF_READING: a missing ref ends the chain
  // with its name, anything else that cannot be read ends it with nothing.
  std::string name = "HEAD";
  bool symbolic = false;
  for (int reads = 0; reads < MAX_REF_READS; ++reads) {
    auto raw = refs.read(name);
    if (!raw && ids_readable) return std::nullopt;
    if (!raw || !*raw || !(*raw)->symbolic) {
      if (!symbolic) return std::nullopt;
      return name;
    }
    symbolic = true;
    name = std::move((*raw)->target);
    if (!is_valid_ref_name(name)) return std::nullopt;
  }
  return std::nullopt;
}

err::Result<ObjectId> resolve_head(const std::string& git_dir, const std::string& common_dir,
                                   const RepositoryFormat& format,
                                   const std::optional<std::string>& head) {
  auto refs = ref_store(git_dir, common_dir, format, head);
  if (!refs) return std::unexpected(std::move(refs.error()));
  auto resolved = follow_head(**refs);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // A peeled id stored with the ref (a packed-refs peel line, or a reftable record's second id)
  // names the ref's fully peeled object; it is still
  // looked up, so that a missing object fails here as it would without the
  // shortcut.
  ObjectId id = resolved->ref.peeled ? *resolved->ref.peeled : resolved->ref.id;
  ObjectDatabase odb(common_dir + "/objects");
  auto kind = odb.kind(id);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (!*kind) {
    if (resolved->ref.peeled)
      return err::fail("An object with id " + hex(id) + " could not be found");
    return err::fail("Object " + hex(id) + " as referred to by " + text::excerpt(resolved->name) +
                     " could not be found");
  }
  if (**kind != ObjectKind::Tag) return id;
  return peel(odb, id, **kind);
}

}  // namespace git
