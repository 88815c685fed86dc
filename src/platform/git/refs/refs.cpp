#include "refs/refs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "concat.hpp"
#include "error/budget.hpp"
#include "fs/fs.hpp"
#include "text/ascii.hpp"
#include "text/text.hpp"

namespace git {

namespace {

constexpr size_t HEX_LEN = 40;
constexpr size_t MAX_LOOSE_REF_SIZE = 64 * 1024;
constexpr std::string_view PACKED_HEADER = "# pack-refs with: ";

// A packed-refs file with a million refs is about 100 MB; a larger one is refused before it is
// searched.
constexpr err::Bound PACKED_REFS_BYTES{"read", uint64_t{1} << 30, "bytes of packed-refs"};
// One record's line (its name and id), as long as the largest loose ref: no line is searched
// for its line feed further than this, so that a file of one huge line costs no more than a
// real one.
constexpr err::Bound PACKED_LINE{"read", MAX_LOOSE_REF_SIZE, "bytes in one line of packed-refs"};

constexpr char LOOKUP_FAILED[] = "A packed ref lookup failed";
constexpr char NOT_ITERABLE[] =
    "The packed-refs file did not have a header "
    "or wasn't sorted and could not be iterated";

bool is_bad_ref_byte(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == ' ' || c == ':' || c == '?' || c == '[' || c == '\\' ||
         c == '^' || c == '~';
}

/// Checks one '/'-separated component; `pattern_allowed` is cleared by the first '*'.
bool valid_component(std::string_view component, bool& pattern_allowed) {
  if (component.empty() || component.front() == '.' || component.ends_with(".lock")) return false;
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

err::Error with_cause(text::Message cause, text::Literal message) {
  return err::Error(std::move(cause)).context(message);
}

}  // namespace

bool is_per_worktree_ref(std::string_view name) {
  if (name.starts_with("refs/worktree/") || name.starts_with("refs/bisect/") ||
      name.starts_with("refs/rewritten/"))
    return true;
  for (char c : name)
    if (!(text::ascii::is_upper(c) || c == '_' || c == '-')) return false;
  return true;
}

bool is_valid_ref_name(std::string_view name, bool pattern) {
  if (name == "@" || name.ends_with('.')) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    if (!valid_component(name.substr(start, slash - start), pattern)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool parse_hex_id(std::string_view hex, ObjectId& out) {
  if (hex.size() != HEX_LEN) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = text::ascii::hex_value(hex[2 * i]);
    int lo = text::ascii::hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

std::optional<std::string_view> parse_symref(std::string_view content) {
  if (!content.starts_with("ref:")) return std::nullopt;
  return text::ascii::trim_start(content.substr(4));
}

std::optional<RawRef> parse_loose_ref(std::string_view content) {
  content = text::ascii::trim_end(content);
  RawRef ref;
  if (auto target = parse_symref(content)) {
    ref.symbolic = true;
    ref.target = std::string(*target);
    return ref;
  }
  if (content.size() < HEX_LEN || !parse_hex_id(content.substr(0, HEX_LEN), ref.id))
    return std::nullopt;
  if (content.size() > HEX_LEN && !text::ascii::is_space(content[HEX_LEN])) return std::nullopt;
  return ref;
}

// ---- packed-refs
// ---------------------------------------------------------------------------

err::Result<PackedRefs> PackedRefs::open(fs::UniqueFd fd, uint64_t size, std::string origin) {
  return read_header(fs::FileWindow(std::move(fd), size), std::move(origin));
}

err::Result<PackedRefs> PackedRefs::parse(std::string_view bytes, std::string origin,
                                          size_t window) {
  return read_header(fs::FileWindow(bytes, window), std::move(origin));
}

err::Error PackedRefs::read_failure() const {
  return err::Error(text::shown(origin_) + ": " + err::os_error_text(file_.error()))
      .context("The packed-refs file could not be read");
}

uint64_t PackedRefs::at(uint64_t offset) const {
  return offset - records_;
}

uint64_t PackedRefs::end_of_line(uint64_t start) const {
  return file_.find_lf(start, PACKED_LINE.limit + 1);
}

err::Error PackedRefs::line_failure() const {
  if (file_.error() != 0) return read_failure();
  return err::Error(err::Budget::reached(PACKED_LINE));
}

err::Result<PackedRefs> PackedRefs::read_header(fs::FileWindow file, std::string origin) {
  PackedRefs refs;
  refs.file_ = std::move(file);
  refs.origin_ = std::move(origin);
  fs::FileWindow& f = refs.file_;
  if (f.size() > PACKED_REFS_BYTES.limit)
    return std::unexpected(err::Error(err::Budget::reached(PACKED_REFS_BYTES)));
  if (f.size() > 0 && f.byte(0) == '#') {
    uint64_t lf = refs.end_of_line(0);
    if (lf == fs::FileWindow::NPOS && f.error() == 0 && f.size() > PACKED_LINE.limit)
      return std::unexpected(err::Error(err::Budget::reached(PACKED_LINE)));
    if (f.error() != 0) return std::unexpected(refs.read_failure());
    std::string line(lf == fs::FileWindow::NPOS ? std::string_view() : f.view(0, lf));
    if (lf == fs::FileWindow::NPOS || !line.starts_with(PACKED_HEADER))
      return std::unexpected(with_cause(text::shown(refs.origin_) + ": unrecognised header line",
                                        "The header could not be parsed, even though first line "
                                        "started with '#'"));
    std::string_view traits = std::string_view(line).substr(PACKED_HEADER.size());
    while (!traits.empty()) {
      size_t sp = traits.find(' ');
      std::string_view trait = traits.substr(0, sp);
      if (trait == "sorted") refs.traits_.sorted = true;
      if (trait == "peeled") refs.traits_.peeled = true;
      if (trait == "fully-peeled") refs.traits_.fully_peeled = true;
      traits.remove_prefix(sp == std::string_view::npos ? traits.size() : sp + 1);
    }
    refs.records_ = lf + 1;
  }
  if (refs.records_ < f.size() && f.byte(f.size() - 1) != '\n') {
    if (f.error() != 0) return std::unexpected(refs.read_failure());
    return std::unexpected(
        with_cause(text::shown(refs.origin_) + ": the last line is not terminated", LOOKUP_FAILED));
  }
  if (f.error() != 0) return std::unexpected(refs.read_failure());
  return refs;
}

err::Result<std::optional<RawRef>> PackedRefs::find(std::string_view name) const {
  auto found = traits_.sorted ? search_sorted(name) : scan(name);
  // Whatever a failed read made the search conclude, the failure is what counts.
  if (file_.error() != 0) return std::unexpected(read_failure());
  return found;
}

// Parses the record line [start, line_end) and the peel line after it, if any.
err::Result<RawRef> PackedRefs::record_at(uint64_t start, uint64_t line_end) const {
  RawRef ref;
  ref.packed = true;
  if (!parse_hex_id(file_.view(start, HEX_LEN), ref.id))
    return err::fail(text::shown(origin_) + ": malformed object id at byte " + at(start));
  uint64_t next = line_end + 1;
  if (next < file_.size() && file_.byte(next) == '^') {
    uint64_t peel_end = end_of_line(next);
    ObjectId peeled;
    if (peel_end != next + 1 + HEX_LEN || !parse_hex_id(file_.view(next + 1, HEX_LEN), peeled))
      return err::fail(text::shown(origin_) + ": malformed peel line at byte " + at(next));
    ref.peeled = peeled;
  }
  return ref;
}

// Binary search as Git does it. Invariant: `lo` is the start of a record and
// every record before it sorts before `name`; every record from `hi` on sorts
// after it. Each probe loads the window around its midpoint; lines longer than
// the window are read whole.
err::Result<std::optional<RawRef>> PackedRefs::search_sorted(std::string_view name) const {
  fs::FileWindow& f = file_;
  uint64_t lo = records_, hi = f.size();
  while (lo < hi && f.error() == 0) {
    uint64_t mid = lo + (hi - lo) / 2;
    f.centre(mid);
    // Back to the start of the record holding `mid`: the start of its line, or
    // of the line before when that line is a peel line. Usually the window holds the whole
    // line already.
    uint64_t start = mid, line_end = fs::FileWindow::NPOS;
    auto line = f.line_in_window(lo, mid);
    if (line && f.byte(line->first) != '^') {
      start = line->first;
      line_end = line->second;
    } else {
      while (true) {
        // The line starts no further back than the longest line.
        uint64_t floor = std::max(lo, start - std::min<uint64_t>(start, PACKED_LINE.limit + 1));
        uint64_t lf = start > floor ? f.rfind_lf(floor, start) : fs::FileWindow::NPOS;
        if (lf == fs::FileWindow::NPOS && floor > lo) return std::unexpected(line_failure());
        start = lf != fs::FileWindow::NPOS ? lf + 1 : lo;
        if (f.byte(start) != '^') break;
        if (start == lo)
          return std::unexpected(
              with_cause(text::shown(origin_) + ": peel line without a record at byte " + at(start),
                         LOOKUP_FAILED));
        start -= 1;
      }
      line_end = end_of_line(start);
      if (line_end == fs::FileWindow::NPOS) return std::unexpected(line_failure());
    }
    // A line the window held whole is held to the same bound as one searched for.
    if (line_end != fs::FileWindow::NPOS && line_end - start > PACKED_LINE.limit)
      return std::unexpected(err::Error(err::Budget::reached(PACKED_LINE)));
    if (line_end == fs::FileWindow::NPOS || line_end < start + HEX_LEN + 2 ||
        f.byte(start + HEX_LEN) != ' ')
      return std::unexpected(with_cause(
          text::shown(origin_) + ": malformed record at byte " + at(start), LOOKUP_FAILED));
    int cmp = f.view(start + HEX_LEN + 1, line_end - start - HEX_LEN - 1).compare(name);
    if (cmp == 0) {
      auto ref = record_at(start, line_end);
      if (!ref) return std::unexpected(std::move(ref.error()).context(LOOKUP_FAILED));
      return std::optional<RawRef>(std::move(*ref));
    }
    if (cmp > 0) {
      hi = start;
      continue;
    }
    lo = line_end + 1;
    while (lo < hi && f.byte(lo) == '^') {
      uint64_t plf = end_of_line(lo);
      if (plf == fs::FileWindow::NPOS) return std::unexpected(line_failure());
      lo = plf + 1;
    }
  }
  return std::nullopt;
}

// Reads the records from the start, window after window.
err::Result<std::optional<RawRef>> PackedRefs::scan(std::string_view name) const {
  fs::FileWindow& f = file_;
  uint64_t pos = records_;
  while (pos < f.size() && f.error() == 0) {
    uint64_t line_end = end_of_line(pos);
    if (line_end == fs::FileWindow::NPOS) return std::unexpected(line_failure());
    if (f.byte(pos) == '^') {
      if (pos == records_ || line_end != pos + 1 + HEX_LEN)
        return std::unexpected(with_cause(
            text::shown(origin_) + ": misplaced peel line at byte " + at(pos), NOT_ITERABLE));
      pos = line_end + 1;
      continue;
    }
    if (line_end < pos + HEX_LEN + 2 || f.byte(pos + HEX_LEN) != ' ')
      return std::unexpected(
          with_cause(text::shown(origin_) + ": malformed record at byte " + at(pos), NOT_ITERABLE));
    if (f.view(pos + HEX_LEN + 1, line_end - pos - HEX_LEN - 1) == name) {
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
  if (name.starts_with("main-worktree/"))
    return detail::concat({common_dir_, "/", name.substr(14)});
  if (name.starts_with("worktrees/")) return detail::concat({common_dir_, "/", name});
  return detail::concat({is_per_worktree_ref(name) ? git_dir_ : common_dir_, "/", name});
}

err::Result<std::optional<RawRef>> RefStore::read(std::string_view name) {
  auto loose = read_loose(name);
  if (!loose || *loose) return loose;
  auto packed_refs = packed();
  if (!packed_refs) return std::unexpected(std::move(packed_refs.error()));
  if (*packed_refs == nullptr) return std::nullopt;
  return (*packed_refs)->find(name);
}

err::Result<std::optional<RawRef>> RefStore::read_loose(std::string_view name) const {
  std::string path = loose_path(name);
  // The messages are made only when they are needed: a ref read is no error.
  const auto ref_file_error = [&] {
    return "The ref file " + text::shown(path) + " could not be read in full";
  };
  // Most refs are regular files: the entry is opened without following a link and, when it is
  // one, read at once. A link, or a failure other than a missing entry, is looked at first and
  // read as below, the way every ref was read before.
  std::optional<fs::SysResult<std::string>> read;
  fs::Status opened;
  if (name == "HEAD" && head_) {
    read = *head_;  // read already, whole
  } else if (auto fd = fs::open_read_entry(path, opened)) {
    read = fs::read_to_end(fd->get(), MAX_LOOSE_REF_SIZE, static_cast<size_t>(opened.size));
  } else if (fs::is_missing(fd.error()) || fd.error() == EISDIR) {
    return std::nullopt;  // a directory holds no ref
  } else if (fd.error() == fs::NOT_REGULAR) {
    read = std::unexpected(fs::NOT_REGULAR);  // no link: the entry itself is no regular file
  }
  if (!read) {
    auto st = fs::link_status(path);
    if (!st) {
      if (fs::is_missing(st.error())) return std::nullopt;
      return std::unexpected(err::Error(err::os_error_text(st.error())).context(ref_file_error()));
    }
    if (st->kind == fs::Kind::Directory) return std::nullopt;
    if (st->kind == fs::Kind::Symlink) {
      // A symlink into refs/ is a symbolic ref in Git's oldest form; any other is
      // followed.
      constexpr size_t MAX_LINK = 4096;
      auto text = fs::read_link(path, MAX_LINK);
      if (text && !text->empty() && text->size() < MAX_LINK && text->starts_with("refs/") &&
          is_valid_ref_name(*text)) {
        RawRef ref;
        ref.symbolic = true;
        ref.target = std::move(*text);
        return std::optional<RawRef>(std::move(ref));
      }
    }
    read = fs::read_small_file(path, MAX_LOOSE_REF_SIZE);
  }
  auto& bytes = *read;
  if (!bytes) {
    // A directory (or a file removed meanwhile) holds no ref.
    if (fs::is_missing(bytes.error()) || bytes.error() == EISDIR) return std::nullopt;
    return std::unexpected(err::Error(fs::error_text(bytes.error())).context(ref_file_error()));
  }
  const std::string& content = *bytes;
  const auto broken = [&] {
    return "The reference at " + text::excerpt(name, text::Quotes::Double) +
           " could not be instantiated";
  };
  if (content.size() > MAX_LOOSE_REF_SIZE)
    return std::unexpected(
        err::Error(text::shown(path) + " is larger than " + MAX_LOOSE_REF_SIZE + " bytes")
            .context(broken()));
  auto ref = parse_loose_ref(content);
  if (!ref)
    return std::unexpected(
        err::Error(text::shown(path) + " holds neither an object id nor a symbolic reference")
            .context(broken()));
  return ref;
}

err::Result<const PackedRefs*> RefStore::packed() {
  if (packed_loaded_) return packed_refs_ ? &*packed_refs_ : nullptr;
  packed_loaded_ = true;
  std::string path = common_dir_ + "/packed-refs";
  fs::Status st;
  auto fd = fs::open_readonly(path, st);  // only a regular file opens
  if (!fd)
    return std::unexpected(std::move(fd.error())
                               .context("Could not open the packed refs buffer when trying to "
                                        "find references."));
  if (!*fd) return nullptr;
  auto refs = PackedRefs::open(std::move(**fd), st.size, path);
  if (!refs) return std::unexpected(std::move(refs.error()));
  packed_refs_ = std::move(*refs);
  return &*packed_refs_;
}

}  // namespace git
