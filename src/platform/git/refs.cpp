/*
 * Resolves a ref name to the raw ref stored for it, either a direct id or a symbolic target,
 * without following symbolic refs. A read tries the ref's own file first and turns to the
 * packed-refs records only when that file yields no ref; an error from the file ends the lookup.
 * The packed file is mapped and parsed at the first need, then kept by the store for later reads.
 * Parsing handles just the header and the final line feed; records are checked as a lookup reaches
 * them, by binary search if the header declares them sorted, otherwise line by line.
 */
#include "refs.hpp"

#include "text/text.hpp"

#include <cerrno>
#include <cstring>

#include "ascii.hpp"
#include "fs.hpp"

namespace git {

namespace {

constexpr size_t HEX_LEN = 40;
constexpr size_t MAX_LOOSE_REF_SIZE = 64 * 1024;
constexpr std::string_view PACKED_HEADER = "# pack-refs with: ";

// Outer message for the sorted search and for records without a final line feed; the linear scan
// reports NOT_ITERABLE instead.
const char* const LOOKUP_FAILED = "A packed ref lookup failed";
const char* const NOT_ITERABLE =
    "The packed-refs file did not have a header "
    "or wasn't sorted and could not be iterated";

// Takes an unsigned byte so that UTF-8 bytes from 0x80 up do not compare as negative and fall
// under the control-character test. '*' is absent because valid_component decides on it.
bool is_bad_ref_byte(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == ' ' || c == ':' || c == '?' || c == '[' || c == '\\' ||
         c == '^' || c == '~';
}

/// Checks one '/'-separated component; `pattern_allowed` is cleared by the first '*'.
bool valid_component(std::string_view component, bool& pattern_allowed) {
  // The empty test is what refuses a leading, trailing or doubled slash, since each of them yields
  // an empty component.
  if (component.empty() || component.front() == '.' || component.ends_with(".lock")) return false;
  // Holds the previous byte, so the pairs ".." and "@{" are caught while '.', '@' and '{' may
  // still appear apart.
  char last = '\0';
  for (char ch : component) {
    if (is_bad_ref_byte(static_cast<unsigned char>(ch))) return false;
    if (ch == '.' && last == '.') return false;
    if (ch == '{' && last == '@') return false;
    if (ch == '*') {
      if (!pattern_allowed) return false;
      pattern_allowed = false;
    }
    last = ch;
  }
  return true;
}

err::Error with_cause(std::string cause, const char* message) {
  return err::Error(std::move(cause)).context(message);
}

}  // namespace

bool is_per_worktree_ref(std::string_view name) {
  if (name.starts_with("refs/worktree/") || name.starts_with("refs/bisect/") ||
      name.starts_with("refs/rewritten/"))
    return true;
  // Accepts top-level names such as HEAD or ORIG_HEAD. A slash, digit or lower-case letter makes
  // the ref shared.
  for (char c : name)
    if (!(ascii::is_upper(c) || c == '_' || c == '-')) return false;
  return true;
}

bool is_valid_ref_name(std::string_view name, bool pattern) {
  if (name == "@" || name.ends_with('.')) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    // For the last component `slash` is npos, and the huge count that results is clamped by substr
    // to the end of the name.
    if (!valid_component(name.substr(start, slash - start), pattern)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Two digits make one byte: "a7" gives 10 << 4 | 7 = 167. On failure `out` may already hold some
// decoded bytes, so use it only after a true result.
bool parse_hex_id(std::string_view hex, ObjectId& out) {
  if (hex.size() != HEX_LEN) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = ascii::hex_value(hex[2 * i]);
    int lo = ascii::hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

// The result is a view into `content` and is not checked as a ref name here.
std::optional<std::string_view> parse_symref(std::string_view content) {
  if (!content.starts_with("ref:")) return std::nullopt;
  return ascii::trim_start(content.substr(4));
}

std::optional<RawRef> parse_loose_ref(std::string_view content) {
  content = ascii::trim_end(content);
  RawRef ref;
  if (auto target = parse_symref(content)) {
    ref.symbolic = true;
    ref.target = std::string(*target);
    return ref;
  }
  if (content.size() < HEX_LEN || !parse_hex_id(content.substr(0, HEX_LEN), ref.id))
    return std::nullopt;
  // Text after the id is tolerated if whitespace separates it; a 41st hex digit is not.
  if (content.size() > HEX_LEN && !ascii::is_space(content[HEX_LEN])) return std::nullopt;
  return ref;
}

// ---- packed-refs
// ---------------------------------------------------------------------------

err::Result<PackedRefs> PackedRefs::parse(std::string_view bytes, std::string origin) {
  PackedRefs refs;
  // Escaped once here, so the error messages below can append it as it is.
  refs.origin_ = text::printable(origin);
  // The header is optional. Without one no trait is set, and find falls back to the linear scan.
  if (!bytes.empty() && bytes.front() == '#') {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    if (lf == std::string_view::npos || !line.starts_with(PACKED_HEADER))
      return std::unexpected(with_cause(refs.origin_ + ": unrecognised header line",
                                        "The header could not be parsed, even though first line "
                                        "started with '#'"));
    line.remove_prefix(PACKED_HEADER.size());
    // Traits are matched as whole words between single spaces; unknown ones and empty pieces are
    // skipped.
    while (!line.empty()) {
      size_t sp = line.find(' ');
      std::string_view trait = line.substr(0, sp);
      if (trait == "sorted") refs.traits_.sorted = true;
      if (trait == "peeled") refs.traits_.peeled = true;
      if (trait == "fully-peeled") refs.traits_.fully_peeled = true;
      line.remove_prefix(sp == std::string_view::npos ? line.size() : sp + 1);
    }
    bytes.remove_prefix(lf + 1);
  }
  // Both lookups rely on this: with a final line feed guaranteed, every search for the end of a
  // line succeeds and its result is used unchecked.
  if (!bytes.empty() && bytes.back() != '\n')
    return std::unexpected(
        with_cause(refs.origin_ + ": the last line is not terminated", LOOKUP_FAILED));
  refs.records_ = bytes;
  return refs;
}

err::Result<std::optional<RawRef>> PackedRefs::find(std::string_view name) const {
  return traits_.sorted ? search_sorted(name) : scan(name);
}

// Parses the record line [start, line_end) and the peel line after it, if any.
err::Result<RawRef> PackedRefs::record_at(size_t start, size_t line_end) const {
  RawRef ref;
  ref.packed = true;
  if (!parse_hex_id(records_.substr(start, HEX_LEN), ref.id))
    return err::fail(origin_ + ": malformed object id at byte " + std::to_string(start));
  size_t next = line_end + 1;
  // A peel line is '^', 40 digits and a line feed. For a record at 0 named "refs/heads/a",
  // line_end is 53, next is 54 and the peel line must end at 95.
  if (next < records_.size() && records_[next] == '^') {
    size_t peel_end = records_.find('\n', next);
    ObjectId peeled;
    if (peel_end != next + 1 + HEX_LEN || !parse_hex_id(records_.substr(next + 1, HEX_LEN), peeled))
      return err::fail(origin_ + ": malformed peel line at byte " + std::to_string(next));
    ref.peeled = peeled;
  }
  return ref;
}

// Binary search as Git does it. Invariant: `lo` is the start of a record and
// every record before it sorts before `name`; every record from `hi` on sorts
// after it.
err::Result<std::optional<RawRef>> PackedRefs::search_sorted(std::string_view name) const {
  const char* base = records_.data();
  size_t lo = 0, hi = records_.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    // Back to the start of the record holding `mid`: the start of its line, or
    // of the line before when that line is a peel line.
    size_t start = mid;
    // Searching from start - 1 makes a line feed count as part of the line it ends. That also lets
    // the step back from a peel line land on the previous line's feed and find that line's start.
    while (true) {
      // The last line feed before `start`; one before `lo` ends the record before `lo`.
      size_t lf = start > lo ? records_.rfind('\n', start - 1) : std::string_view::npos;
      start = lf != std::string_view::npos && lf >= lo ? lf + 1 : lo;
      if (base[start] != '^') break;
      // Moving `lo` forward skips peel lines, so this is reached only when the records begin with
      // one.
      if (start == lo)
        return std::unexpected(
            with_cause(origin_ + ": peel line without a record at byte " + std::to_string(start),
                       LOOKUP_FAILED));
      start -= 1;
    }
    const void* lf = memchr(base + start, '\n', records_.size() - start);
    size_t line_end = static_cast<size_t>(static_cast<const char*>(lf) - base);
    // The shortest record has a one-byte name, which puts its line feed at start + 42. The id's
    // digits are checked only for the record that matches.
    if (line_end < start + HEX_LEN + 2 || base[start + HEX_LEN] != ' ')
      return std::unexpected(with_cause(
          origin_ + ": malformed record at byte " + std::to_string(start), LOOKUP_FAILED));
    std::string_view rec_name =
        records_.substr(start + HEX_LEN + 1, line_end - start - HEX_LEN - 1);
    // Compares bytes as unsigned values, the order the records must be sorted in.
    int cmp = rec_name.compare(name);
    if (cmp == 0) {
      auto ref = record_at(start, line_end);
      if (!ref) return std::unexpected(std::move(ref.error()).context(LOOKUP_FAILED));
      return std::optional<RawRef>(std::move(*ref));
    }
    if (cmp > 0) {
      hi = start;
      continue;
    }
    // Peel lines belong to the record just passed; skipping them keeps `lo` at the start of a
    // record.
    lo = line_end + 1;
    while (lo < hi && base[lo] == '^') {
      const void* plf = memchr(base + lo, '\n', records_.size() - lo);
      lo = static_cast<size_t>(static_cast<const char*>(plf) - base) + 1;
    }
  }
  return std::nullopt;
}

// Stops at the match, so malformed lines after it go unreported.
err::Result<std::optional<RawRef>> PackedRefs::scan(std::string_view name) const {
  size_t pos = 0;
  while (pos < records_.size()) {
    size_t line_end = records_.find('\n', pos);
    if (records_[pos] == '^') {
      if (pos == 0 || line_end != pos + 1 + HEX_LEN)
        return std::unexpected(with_cause(
            origin_ + ": misplaced peel line at byte " + std::to_string(pos), NOT_ITERABLE));
      pos = line_end + 1;
      continue;
    }
    if (line_end < pos + HEX_LEN + 2 || records_[pos + HEX_LEN] != ' ')
      return std::unexpected(
          with_cause(origin_ + ": malformed record at byte " + std::to_string(pos), NOT_ITERABLE));
    if (records_.substr(pos + HEX_LEN + 1, line_end - pos - HEX_LEN - 1) == name) {
      auto ref = record_at(pos, line_end);
      if (!ref) return std::unexpected(std::move(ref.error()).context(NOT_ITERABLE));
      return std::optional<RawRef>(std::move(*ref));
    }
    pos = line_end + 1;
  }
  return std::nullopt;
}

// ---- the store
// ---------------------------------------------------------------------------

std::string RefStore::loose_path(std::string_view name) const {
  // Drops the 14-byte prefix: "main-worktree/HEAD" is HEAD in the common directory. "worktrees/"
  // names keep theirs, as it is part of the path there.
  if (name.starts_with("main-worktree/")) return common_dir_ + "/" + std::string(name.substr(14));
  if (name.starts_with("worktrees/")) return common_dir_ + "/" + std::string(name);
  return (is_per_worktree_ref(name) ? git_dir_ : common_dir_) + "/" + std::string(name);
}

err::Result<std::optional<RawRef>> RefStore::read(std::string_view name) {
  auto loose = read_loose(name);
  // Returns on an error as well as on a hit, so an unreadable loose ref is never masked by an
  // older packed value.
  if (!loose || *loose) return loose;
  auto packed_refs = packed();
  if (!packed_refs) return std::unexpected(std::move(packed_refs.error()));
  if (*packed_refs == nullptr) return std::nullopt;
  return (*packed_refs)->find(name);
}

err::Result<std::optional<RawRef>> RefStore::read_loose(std::string_view name) const {
  std::string path = loose_path(name);
  std::string ref_file_error =
      "The ref file " + text::printable(path) + " could not be read in full";
  auto st = fs::link_status(path);
  if (!st) {
    if (fs::is_missing(st.error())) return std::nullopt;
    return std::unexpected(err::Error(err::os_error_text(st.error())).context(ref_file_error));
  }
  // A directory such as refs/heads/a, present because of refs/heads/a/b, is no loose ref; the name
  // may still be packed.
  if (S_ISDIR(st->st_mode)) return std::nullopt;
  if (S_ISLNK(st->st_mode)) {
    // A symlink into refs/ is a symbolic ref in Git's oldest form; any other is
    // followed.
    constexpr size_t MAX_LINK = 4096;
    // A link that does not qualify, or cannot be read, falls through to the ordinary file read.
    auto text = fs::read_link(path, MAX_LINK);
    if (text && !text->empty() && text->size() < MAX_LINK && text->starts_with("refs/") &&
        is_valid_ref_name(*text)) {
      RawRef ref;
      ref.symbolic = true;
      ref.target = std::move(*text);
      return std::optional<RawRef>(std::move(ref));
    }
  }
  auto bytes = fs::read_small_file(path, MAX_LOOSE_REF_SIZE);
  if (!bytes) {
    // A directory (or a file removed meanwhile) holds no ref.
    if (fs::is_missing(bytes.error()) || bytes.error() == EISDIR) return std::nullopt;
    return std::unexpected(err::Error(fs::error_text(bytes.error())).context(ref_file_error));
  }
  const std::string& content = *bytes;
  std::string broken =
      "The reference at \"" + text::printable(name) + "\" could not be instantiated";
  if (content.size() > MAX_LOOSE_REF_SIZE)
    return std::unexpected(err::Error(text::printable(path) + " is larger than " +
                                      std::to_string(MAX_LOOSE_REF_SIZE) + " bytes")
                               .context(broken));
  auto ref = parse_loose_ref(content);
  // An empty file also ends here, as an error rather than as an absent ref.
  if (!ref)
    return std::unexpected(
        err::Error(text::printable(path) + " holds neither an object id nor a symbolic reference")
            .context(broken));
  return ref;
}

// Null means there is no packed-refs file, which read reports as a ref not found. The pointer
// refers to a member and must not outlive the store.
err::Result<const PackedRefs*> RefStore::packed() {
  if (packed_loaded_) return packed_refs_ ? &*packed_refs_ : nullptr;
  packed_loaded_ = true;
  std::string path = common_dir_ + "/packed-refs";
  auto fd = open_readonly(path);
  if (!fd)
    return std::unexpected(std::move(fd.error())
                               .context("Could not open the packed refs buffer when trying to "
                                        "find references."));
  if (!*fd) return nullptr;
  auto file = MappedFile::map(std::move(**fd), path);
  if (!file)
    return std::unexpected(
        std::move(file.error()).context("The buffer could not be opened or read"));
  // Moved into the store before parsing, so the parsed bytes belong to a mapping that outlasts
  // this call.
  packed_file_ = std::move(*file);
  auto refs = PackedRefs::parse(packed_file_.bytes(), path);
  if (!refs) return std::unexpected(std::move(refs.error()));
  packed_refs_ = std::move(*refs);
  return &*packed_refs_;
}

}  // namespace git
