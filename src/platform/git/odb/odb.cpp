#include "odb/odb.hpp"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "fs/fs.hpp"
#include "odb/odb_zlib.hpp"
#include "text/text.hpp"

namespace git {

namespace {

// Git's longest loose header ("commit 18446744073709551615\0" fits easily).
constexpr size_t MAX_LOOSE_HEADER = 32;
// Loose objects up to this size are read whole rather than mapped.
constexpr size_t MAX_SMALL_LOOSE = size_t(64) << 10;

// C-style unquoting of the quoted text at the start of `s` (which starts with
// '"'), as Git's unquote_c_style: the text up to the closing quote, with `end`
// set just past that quote; nullopt when it is malformed or never closed.
std::optional<std::string> unquote_c(std::string_view s, size_t& end) {
  std::string out;
  size_t i = 1;
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') {
      end = i;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= s.size()) return std::nullopt;
    c = s[i++];
    switch (c) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      default: {
        if (c < '0' || c > '3' || i + 1 >= s.size() || s[i] < '0' || s[i] > '7' || s[i + 1] < '0' ||
            s[i + 1] > '7')
          return std::nullopt;
        out += static_cast<char>((c - '0') << 6 | (s[i] - '0') << 3 | (s[i + 1] - '0'));
        i += 2;
      }
    }
  }
  return std::nullopt;
}

err::Error loose_corrupt(const std::string& path, const text::Message& what) {
  return err::Error("Loose object " + text::shown(path) + " is corrupt: " + what);
}

}  // namespace

std::vector<std::string> parse_alternates(std::string_view bytes, size_t max_entries) {
  // Git reads the file as a C string.
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> entries;
  while (!bytes.empty() && entries.size() < max_entries) {
    std::string entry;
    size_t end = 0;
    std::optional<std::string> unquoted;
    if (bytes.front() == '"' && (unquoted = unquote_c(bytes, end))) {
      entry = std::move(*unquoted);
    } else {
      end = std::min(bytes.find('\n'), bytes.size());
      if (bytes.front() != '#') entry = bytes.substr(0, end);
    }
    // Past the line feed, or past the one byte after a closing quote.
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<LooseHeader> parse_loose_header(std::string_view bytes) {
  size_t sp = bytes.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  auto kind = kind_from_name(bytes.substr(0, sp));
  if (!kind) return std::nullopt;
  size_t i = sp + 1;
  uint64_t size = 0;
  size_t digits_start = i;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    if (size > (UINT64_MAX - 9) / 10) return std::nullopt;
    size = size * 10 + static_cast<uint64_t>(bytes[i] - '0');
  }
  size_t digits = i - digits_start;
  if (digits == 0 || (digits > 1 && bytes[digits_start] == '0')) return std::nullopt;
  if (i >= bytes.size() || bytes[i] != '\0') return std::nullopt;
  return LooseHeader{*kind, size, i + 1};
}

std::string_view kind_name(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Commit:
      return "commit";
    case ObjectKind::Tree:
      return "tree";
    case ObjectKind::Blob:
      return "blob";
    case ObjectKind::Tag:
      return "tag";
  }
  return "unknown";
}

std::optional<ObjectKind> kind_from_name(std::string_view name) {
  if (name == "commit") return ObjectKind::Commit;
  if (name == "tree") return ObjectKind::Tree;
  if (name == "blob") return ObjectKind::Blob;
  if (name == "tag") return ObjectKind::Tag;
  return std::nullopt;
}

// ---- sources
// ---------------------------------------------------------------------------------

// A pack of a source. Until a lookup reaches it a pack costs only its name: a repository with
// tens of thousands of packs keeps tens of bytes for each of them.
struct ObjectDatabase::PackSlot {
  std::string name;   // "pack-<checksum>", without ".idx" / ".pack"
  bool gone = false;  // its index was removed after the listing
  // Once it has held an object that was asked for, until the pack takes it over.
  std::unique_ptr<PackIndex> index;
  std::unique_ptr<Pack> pack;

  const PackIndex* current_index() const {
    return pack ? &pack->index() : index ? index.get() : nullptr;
  }
};

struct ObjectDatabase::Source {
  std::string dir;
  bool packs_listed = false;
  std::vector<PackSlot> packs;

  std::string pack_path(const PackSlot& slot, std::string_view suffix) const {
    return dir + "/pack/" + slot.name + std::string(suffix);
  }
};

ObjectDatabase::ObjectDatabase(std::string objects_dir) {
  sources_.push_back(std::make_unique<Source>());
  sources_.back()->dir = std::move(objects_dir);
}
ObjectDatabase::~ObjectDatabase() = default;
ObjectDatabase::ObjectDatabase(ObjectDatabase&&) noexcept = default;
ObjectDatabase& ObjectDatabase::operator=(ObjectDatabase&&) noexcept = default;

namespace {

// The regular file at `path` opened for positioned reads, with its size; nullopt when it does
// not exist.
err::Result<std::optional<std::pair<fs::UniqueFd, uint64_t>>> open_sized(const std::string& path) {
  fs::Status st;
  auto fd = fs::open_readonly(path, st);  // only a regular file opens
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (!*fd) return std::nullopt;
  return std::optional<std::pair<fs::UniqueFd, uint64_t>>(std::make_pair(std::move(**fd), st.size));
}

// The packs of `dir`/pack, by name without suffix: each `pack-*.idx` that has a regular `.pack`
// file beside it. Each one listed is charged to `budget`.
err::Result<std::vector<std::string>> list_packs(const std::string& dir, err::Budget& budget) {
  std::vector<std::string> names;
  std::string pack_dir = dir + "/pack/";
  bool refused = false;
  fs::visit_directory(pack_dir, [&](std::string_view name) {
    if (!name.starts_with("pack-") || !name.ends_with(".idx")) return true;
    std::string base(name.substr(0, name.size() - 4));
    if (!fs::is_regular_file(pack_dir + base + ".pack")) return true;
    refused = !budget.spend();
    if (!refused) names.push_back(std::move(base));
    return !refused;
  });
  if (refused) return std::unexpected(budget.exceeded());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

err::Result<std::optional<std::pair<const Pack*, uint64_t>>> ObjectDatabase::find_packed(
    Source& source, const ObjectId& id) {
  if (!source.packs_listed) {
    auto names = list_packs(source.dir, packs_budget_);
    if (!names) return std::unexpected(std::move(names.error()));
    source.packs_listed = true;
    source.packs.reserve(names->size());
    for (auto& name : *names) {
      source.packs.emplace_back();
      source.packs.back().name = std::move(name);
    }
  }
  for (PackSlot& slot : source.packs) {
    if (slot.gone) continue;
    // An index stays open only once it has held an object that was asked for; the others are
    // closed again after the lookup, so that a repository with tens of thousands of packs does
    // not run out of file descriptors.
    std::optional<PackIndex> probe;
    const PackIndex* index = slot.current_index();
    if (!index) {
      std::string idx_path = source.pack_path(slot, ".idx");
      auto file = open_sized(idx_path);
      if (!file) return std::unexpected(std::move(file.error()));
      if (!*file) {  // removed since the listing
        slot.gone = true;
        continue;
      }
      auto opened = PackIndex::open(std::move((*file)->first), (*file)->second, idx_path);
      if (!opened) return std::unexpected(std::move(opened.error()));
      probe = std::move(*opened);
      index = &*probe;
    }
    auto offset = index->find(id);
    if (!offset) return std::unexpected(std::move(offset.error()));
    if (!*offset) continue;
    if (probe) slot.index = std::make_unique<PackIndex>(std::move(*probe));
    if (!slot.pack) {
      std::string pack_path = source.pack_path(slot, ".pack");
      auto file = open_sized(pack_path);
      if (!file) return std::unexpected(std::move(file.error()));
      if (!*file)
        return err::fail("Pack " + text::shown(pack_path) + " disappeared while being read");
      auto pack =
          Pack::open(std::move((*file)->first), (*file)->second, std::move(*slot.index), pack_path);
      slot.index.reset();
      if (!pack) return std::unexpected(std::move(pack.error()));
      slot.pack = std::make_unique<Pack>(std::move(*pack));
    }
    return std::optional<std::pair<const Pack*, uint64_t>>(std::make_pair(&*slot.pack, **offset));
  }
  return std::nullopt;
}

err::Result<ObjectDatabase::Source*> ObjectDatabase::source(size_t i) {
  if (i >= sources_.size() && !alternates_loaded_) {
    alternates_loaded_ = true;
    AlternatesBudget budget;
    std::unordered_set<std::string> known;
    if (auto main = fs::real_path(sources_.front()->dir)) known.insert(std::move(*main));
    if (auto added = add_alternates_of(sources_.front()->dir, 0, budget, known); !added)
      return std::unexpected(std::move(added.error()));
  }
  return i < sources_.size() ? sources_[i].get() : nullptr;
}

err::Result<void> ObjectDatabase::add_alternates_of(const std::string& objects_dir, int depth,
                                                    AlternatesBudget& budget,
                                                    std::unordered_set<std::string>& known) {
  std::string path = objects_dir + "/info/alternates";
  fs::Status st;
  auto fd = fs::open_readonly(path, st);
  if (!fd || !*fd) return {};  // an unreadable alternates file adds nothing
  if (auto paid = budget.bytes.charge(st.size); !paid)
    return std::unexpected(std::move(paid.error()));
  auto file = fs::MappedFile::map(std::move(**fd), path);
  if (!file) return {};
  // One entry more than the budget allows is enough to tell that it is passed.
  for (const std::string& entry : parse_alternates(file->bytes(), budget.entries.left() + 1)) {
    if (auto paid = budget.entries.charge(); !paid) return std::unexpected(std::move(paid.error()));
    auto dir = fs::real_path(entry.front() == '/' ? entry : objects_dir + "/" + entry);
    // Missing entries are skipped, as Git does, and so is a directory already searched.
    if (!dir || !known.insert(*dir).second) continue;
    sources_.push_back(std::make_unique<Source>());
    sources_.back()->dir = *dir;
    if (depth < MAX_ALTERNATE_DEPTH) {
      if (auto added = add_alternates_of(*dir, depth + 1, budget, known); !added) return added;
    }
  }
  return {};
}

// ---- lookups
// ---------------------------------------------------------------------------------

namespace {

std::string loose_path(const std::string& dir, const ObjectId& id) {
  std::string hex = to_hex(id);
  return dir + "/" + hex.substr(0, 2) + "/" + hex.substr(2);
}

[[nodiscard]] err::Result<LooseHeader> loose_header(std::string_view bytes,
                                                    const std::string& path) {
  char buf[MAX_LOOSE_HEADER];
  auto n = inflate_prefix(bytes, buf, sizeof buf, path);
  if (!n) return std::unexpected(std::move(n.error()));
  auto header = parse_loose_header(std::string_view(buf, *n));
  if (!header) return std::unexpected(loose_corrupt(path, "malformed header"));
  return *header;
}

// The kind and at most `limit` bytes of the data of the loose object `bytes`.
err::Result<Object> loose_prefix(std::string_view bytes, const std::string& path, size_t limit,
                                 err::Budget& budget) {
  if (auto paid = budget.charge(MAX_LOOSE_HEADER + limit); !paid)
    return std::unexpected(std::move(paid.error()));
  std::string buf(MAX_LOOSE_HEADER + limit, '\0');
  auto n = inflate_prefix(bytes, buf.data(), buf.size(), path);
  if (!n) return std::unexpected(std::move(n.error()));
  auto header = parse_loose_header(std::string_view(buf.data(), *n));
  if (!header) return std::unexpected(loose_corrupt(path, "malformed header"));
  size_t want = static_cast<size_t>(std::min<uint64_t>(header->size, limit));
  if (*n < header->length + want) return std::unexpected(loose_corrupt(path, "truncated"));
  return Object{header->kind, buf.substr(header->length, want)};
}

}  // namespace

template <class T, class Packed, class Loose>
err::Result<std::optional<T>> ObjectDatabase::locate(const ObjectId& id, Packed packed,
                                                     Loose loose) {
  if (last_pack_ != nullptr && last_id_ == id) {
    err::Result<T> found = packed(*last_pack_, last_offset_);
    if (!found) return std::unexpected(std::move(found.error()));
    return std::optional<T>(std::move(*found));
  }
  for (size_t i = 0;; ++i) {
    auto src = source(i);
    if (!src) return std::unexpected(std::move(src.error()));
    if (*src == nullptr) return std::nullopt;
    auto hit = find_packed(**src, id);
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (*hit) {
      last_id_ = id;
      last_pack_ = (*hit)->first;
      last_offset_ = (*hit)->second;
      err::Result<T> found = packed(*(*hit)->first, (*hit)->second);
      if (!found) return std::unexpected(std::move(found.error()));
      return std::optional<T>(std::move(*found));
    }
    std::string path = loose_path((*src)->dir, id);
    // A loose commit or tag is small: it is read whole; only a large object is mapped.
    auto small = fs::read_small_file(path, MAX_SMALL_LOOSE);
    if (!small) {
      if (fs::is_missing(small.error())) continue;
      return err::fail("Could not open " + text::shown(path) + ": " +
                       fs::error_text(small.error()));
    }
    if (small->size() <= MAX_SMALL_LOOSE) {
      err::Result<T> found = loose(*small, path);
      if (!found) return std::unexpected(std::move(found.error()));
      return std::optional<T>(std::move(*found));
    }
    auto file = fs::MappedFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    if (!*file) continue;
    err::Result<T> found = loose((*file)->bytes(), path);
    if (!found) return std::unexpected(std::move(found.error()));
    return std::optional<T>(std::move(*found));
  }
}

err::Result<std::optional<ObjectKind>> ObjectDatabase::kind(const ObjectId& id) {
  return locate<ObjectKind>(
      id, [](const Pack& pack, uint64_t offset) { return pack.kind_at(offset); },
      [](std::string_view bytes, const std::string& path) -> err::Result<ObjectKind> {
        auto header = loose_header(bytes, path);
        if (!header) return std::unexpected(std::move(header.error()));
        return header->kind;
      });
}

err::Result<std::optional<Object>> ObjectDatabase::read(const ObjectId& id, size_t max_size) {
  return locate<Object>(
      id,
      [&](const Pack& pack, uint64_t offset) { return pack.read_at(offset, max_size, budget_); },
      [&](std::string_view bytes, const std::string& path) -> err::Result<Object> {
        auto header = loose_header(bytes, path);
        if (!header) return std::unexpected(std::move(header.error()));
        if (header->size > max_size)
          return err::fail("Loose object " + text::shown(path) + " has " + header->size +
                           " bytes, more than the limit of " + max_size);
        if (auto paid = budget_.charge(header->size); !paid)
          return std::unexpected(std::move(paid.error()));
        size_t consumed = 0;
        auto data = inflate_exact(bytes, header->length + header->size, consumed, path);
        if (!data) return std::unexpected(std::move(data.error()));
        if (consumed != bytes.size()) return std::unexpected(loose_corrupt(path, "garbage at end"));
        data->erase(0, header->length);
        return Object{header->kind, std::move(*data)};
      });
}

err::Result<std::optional<Object>> ObjectDatabase::read_prefix(const ObjectId& id, size_t limit) {
  return locate<Object>(
      id,
      [&](const Pack& pack, uint64_t offset) {
        return pack.read_prefix_at(offset, limit, MAX_OBJECT_SIZE, budget_);
      },
      [&](std::string_view bytes, const std::string& path) {
        return loose_prefix(bytes, path, limit, budget_);
      });
}

}  // namespace git
