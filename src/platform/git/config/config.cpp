/*
 * Keeps configuration sections as one packed run of bytes and reads them back as views. A writer
 * chooses a source, starts a section under it and adds that section's entries; starting the next
 * section, or finish(), closes the one before and may store the byte size of its entries. The
 * iterators decode the records in the order they were written, carrying the current source, name
 * and line along, since a record may leave out what it shares with an earlier one. Their views
 * point into the buffer, so growing it invalidates them. Lookups walk the sections from front to
 * back.
 */
#include "git/config.hpp"

#include <algorithm>
#include <cstring>

#include "config/config_parse.hpp"
#include "config/config_store.hpp"

namespace git {

// ---- storage (its records: config_store.hpp)

namespace {

// A record starts with a tag byte: its low two bits are the kind, the higher ones flags that
// depend on the kind. 0x10 means a subsection in a section but a value in an entry; 0x20 means a
// stored size in a section but a repeated name in an entry.
constexpr unsigned char SOURCE = 1;
constexpr unsigned char SECTION = 2;
constexpr unsigned char ENTRY = 3;
constexpr unsigned char KIND = 3;
constexpr unsigned char SUB = 0x10;
constexpr unsigned char SIZED = 0x20;
constexpr unsigned char VALUE = 0x10;
constexpr unsigned char SAME = 0x20;
constexpr unsigned char LINE = 0x40;
// The first allocation of a storage.
constexpr size_t MIN_CAPACITY = 64;

// Seven bits a byte, lowest group first, the high bit set while more follow: 0xAC 0x02 gives 44 +
// (2 << 7) = 300. `p` must stand on a complete number and is left just after it.
size_t get_varint(const char*& p) {
  const auto first = static_cast<unsigned char>(*p++);
  if (!(first & 0x80)) return first;  // most numbers are below 128
  size_t n = first & 0x7f;
  for (int shift = 7;; shift += 7) {
    auto byte = static_cast<unsigned char>(*p++);
    n |= static_cast<size_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return n;
  }
}

std::string_view get_text(const char*& p) {
  size_t size = get_varint(p);
  std::string_view text(p, size);
  p += size;
  return text;
}

// `p` must lie before the end of the records; callers test that first.
unsigned char kind_at(const char* p) {
  return static_cast<unsigned char>(*p) & KIND;
}

// The most bytes a varint takes.
constexpr size_t MAX_VARINT = 10;

// Writes `n` as a varint at `p`; returns where it ends.
char* write_varint(char* p, size_t n) {
  while (n >= 0x80) {
    *p++ = static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  *p++ = static_cast<char>(n);
  return p;
}

// Writes `text` with its length at `p`; returns where it ends.
char* write_text(char* p, std::string_view text) {
  p = write_varint(p, text.size());
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Steps over one entry at `p`, adding its line difference to `line`.
void skip_entry(const char*& p, int& line) {
  auto tag = static_cast<unsigned char>(*p++);
  if (!(tag & SAME)) get_text(p);
  if (tag & VALUE) get_text(p);
  if (tag & LINE) line += static_cast<int>(get_varint(p));
}

}  // namespace

// Decodes through a copy of the position, so the iterator stays on the entry. The fields must be
// read in the order add_entry writes them: name, value, line difference.
ConfigEntryView ConfigEntries::iterator::operator*() const {
  const char* p = at_;
  auto tag = static_cast<unsigned char>(*p++);
  ConfigEntryView entry;
  entry.name = tag & SAME ? name_ : get_text(p);
  if (tag & VALUE) entry.value = get_text(p);
  if (tag & LINE) entry.line = line_ + static_cast<int>(get_varint(p));
  return entry;
}

ConfigEntries::iterator& ConfigEntries::iterator::operator++() {
  auto tag = static_cast<unsigned char>(*at_++);
  // A repeated name is not stored, so the last one stored is kept for the entries that follow.
  if (!(tag & SAME)) name_ = get_text(at_);
  if (tag & VALUE) get_text(at_);
  if (tag & LINE) line_ += static_cast<int>(get_varint(at_));
  return *this;
}

// The name can start empty because the first entry of a section always stores its own.
ConfigEntries::iterator ConfigEntries::begin() const {
  iterator it;
  it.at_ = begin_;
  it.line_ = line_;
  return it;
}

ConfigEntries::iterator ConfigEntries::end() const {
  iterator it;
  it.at_ = end_;
  return it;
}

// Brings the iterator onto the next section and decodes its header. Source records on the way only
// change `source_`, which then holds for the sections after them.
void ConfigSectionList::iterator::settle() {
  while (at_ != end_ && kind_at(at_) == SOURCE) {
    const char* p = at_ + 1;
    source_ = get_varint(p);
    at_ = p;
  }
  if (at_ == end_) return;
  const char* p = at_;
  auto tag = static_cast<unsigned char>(*p++);
  name_ = get_text(p);
  subsection_.reset();
  if (tag & SUB) subsection_ = get_text(p);
  // With a stored size the end of the entries is known without decoding them.
  if (tag & SIZED) {
    size_t size = get_varint(p);
    entries_.begin_ = p;
    entries_.end_ = p + size;
    next_line_ = entries_.line_;  // no entry of a sized section keeps a line
    return;
  }
  entries_.begin_ = p;
  // No size is stored for a section that is empty, still open or has line numbers. Its entries are
  // stepped over one by one, which also sums their line differences into the base for the next
  // section.
  int line = entries_.line_;
  while (p != end_ && kind_at(p) == ENTRY)
    skip_entry(p, line);
  entries_.end_ = p;
  next_line_ = line;
}

ConfigSectionView ConfigSectionList::iterator::operator*() const {
  const Source& s = list_->sources_[source_];
  return ConfigSectionView{name_, subsection_, s.origin, s.scope, s.repository_own, entries_};
}

ConfigSectionList::iterator& ConfigSectionList::iterator::operator++() {
  at_ = entries_.end_;
  entries_.line_ = next_line_;
  settle();
  return *this;
}

ConfigSectionList::iterator ConfigSectionList::begin() const {
  iterator it;
  it.list_ = this;
  it.at_ = data_.data();
  it.end_ = data_.data() + data_.size();
  it.settle();
  return it;
}

ConfigSectionList::iterator ConfigSectionList::end() const {
  iterator it;
  it.list_ = this;
  it.at_ = it.end_ = data_.data() + data_.size();
  return it;
}

// Neighbouring sections with equal origin, scope and ownership share one source. Only the current
// source is compared, so sections from A, B and A again make three.
ConfigSections::ConfigSections(const std::vector<ConfigSection>& sections) {
  for (const auto& s : sections) {
    if (sources_.empty() || !(sources_[current_source_].origin == s.origin.str()) ||
        sources_[current_source_].scope != s.scope ||
        sources_[current_source_].repository_own != s.repository_own)
      add_source(s.origin, s.scope, s.repository_own);
    add_section(s.name, s.subsection);
    for (const auto& e : s.entries)
      add_entry(e.name, e.value);
  }
}

size_t ConfigSections::add_source(SourceName origin, ConfigScope scope, bool repository_own) {
  sources_.push_back(Source{std::move(origin), scope, repository_own});
  use_source(sources_.size() - 1);
  return current_source_;
}

void ConfigSections::use_source(size_t index) {
  current_source_ = index;
}

// A record is written in place, the buffer grown first when it has no room for it: `write` gets
// the buffer and where the record starts, and returns where it ends.
template <class Write>
void ConfigSections::put(size_t most, Write write) {
  // `most` is an upper bound; the size set afterwards is what `write` really used. The data
  // pointer is taken after the growth, which moves the bytes.
  if (data_.capacity() - data_.size() < most) reserve_more(most);
  char* data = data_.data();
  data_.set_size(static_cast<size_t>(write(data, data + data_.size()) - data));
}

ConfigSectionList::Buffer::Buffer(const Buffer& other) {
  *this = other;
}

ConfigSectionList::Buffer& ConfigSectionList::Buffer::operator=(const Buffer& other) {
  if (this == &other) return *this;
  // The new bytes are allocated before the old ones are let go, so a failed allocation leaves this
  // buffer as it was. A copy has no spare capacity.
  std::unique_ptr<char[]> bytes(other.size_ ? new char[other.size_] : nullptr);
  if (other.size_) std::memcpy(bytes.get(), other.bytes_.get(), other.size_);
  bytes_ = std::move(bytes);
  size_ = capacity_ = other.size_;
  return *this;
}

ConfigSectionList::Buffer::Buffer(Buffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(other.size_), capacity_(other.capacity_) {
  other.size_ = other.capacity_ = 0;
}

ConfigSectionList::Buffer& ConfigSectionList::Buffer::operator=(Buffer&& other) noexcept {
  bytes_ = std::move(other.bytes_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.size_ = other.capacity_ = 0;
  return *this;
}

void ConfigSectionList::Buffer::reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void ConfigSections::finish() {
  close_section();
}

// Writes a source record only when the source differs from the last one written, so choosing a
// source costs nothing until a section follows. Without any source a default local one is made up.
void ConfigSections::put_source() {
  if (sources_.empty()) add_source(SourceName(), ConfigScope::Local, false);
  if (written_source_ == current_source_) return;
  put(1 + MAX_VARINT, [&](char*, char* p) {
    *p++ = static_cast<char>(SOURCE);
    return write_varint(p, current_source_);
  });
  written_source_ = current_source_;
}

// Inserts the byte size of the entries between header and entries and flags it in the tag. Two
// entries `url` = `a` and `url` = `b` without lines take 7 and 3 bytes (the second omits its
// name), so a single byte 10 is inserted.
void ConfigSections::close_section() {
  if (!open_section_) return;
  const size_t tag_at = open_section_->tag_at, entries_at = open_section_->entries_at;
  const size_t size = data_.size() - entries_at;
  // A reader that jumps over entries cannot sum their line differences, so a section with lines
  // must stay without a size.
  const bool sizable = size > 0 && !open_section_->lines;
  open_section_.reset();
  if (!sizable) return;
  char bytes[10];
  size_t count = 0;
  for (size_t n = size;; n >>= 7) {
    bytes[count++] = static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
    if (n < 0x80) break;
  }
  if (data_.capacity() - data_.size() < count) reserve_more(count);
  char* data = data_.data();
  // Source and destination overlap, hence memmove. The entries can be shifted because records hold
  // no positions.
  std::memmove(data + entries_at + count, data + entries_at, data_.size() - entries_at);
  std::memcpy(data + entries_at, bytes, count);
  data_.set_size(data_.size() + count);
  // The tag is found by its offset, as the buffer may have moved since the header was written.
  data[tag_at] = static_cast<char>(static_cast<unsigned char>(data[tag_at]) | SIZED);
}

void ConfigSections::reserve_more(size_t bytes) {
  // Room for a source record too.
  size_t need = std::max(data_.size() + bytes + 16, MIN_CAPACITY);
  // At least doubling keeps repeated additions cheap: with 60 of 64 bytes used and 10 more wanted,
  // 86 are needed and 128 reserved.
  if (need > data_.capacity()) data_.reserve(std::max(need, 2 * data_.capacity()));
}

void ConfigSections::add_section(std::string_view name,
                                 std::optional<std::string_view> subsection) {
  // The previous section must be closed before anything is appended, since its size is counted up
  // to the end of the buffer.
  close_section();
  put_source();
  const size_t tag_at = data_.size();
  put(1 + MAX_VARINT + name.size() + (subsection ? MAX_VARINT + subsection->size() : 0),
      [&](char*, char* p) {
        *p++ = static_cast<char>(SECTION | (subsection ? SUB : 0));
        p = write_text(p, name);
        return subsection ? write_text(p, *subsection) : p;
      });
  open_section_ = OpenSection{tag_at, data_.size(), false};
  // Makes the next entry store its name, even if it equals the last name of the section before.
  entry_in_section_ = false;
}

void ConfigSections::add_entry(std::string_view name, std::optional<std::string_view> value,
                               int line) {
  // The comparison is exact, so a name differing only in case is stored again with its own
  // spelling.
  const bool same =
      entry_in_section_ && std::string_view(data_.data() + last_name_at_, last_name_size_) == name;
  const size_t most = 1 + (same ? 0 : MAX_VARINT + name.size()) +
                      (value ? MAX_VARINT + value->size() : 0) + (line ? MAX_VARINT : 0);
  put(most, [&](char* data, char* p) {
    *p++ = static_cast<char>(ENTRY | (value ? VALUE : 0) | (same ? SAME : 0) | (line ? LINE : 0));
    if (!same) {
      p = write_varint(p, name.size());
      // An offset rather than a pointer, so that it survives a growth of the buffer.
      last_name_at_ = static_cast<size_t>(p - data);
      last_name_size_ = name.size();
      if (!name.empty()) std::memcpy(p, name.data(), name.size());
      p += name.size();
    }
    if (value) p = write_text(p, *value);
    if (line) p = write_varint(p, static_cast<size_t>(line - last_line_));
    return p;
  });
  if (line) {
    last_line_ = line;
    if (open_section_) open_section_->lines = true;
  }
  entry_in_section_ = true;
}

// Copies the sections in [from, to) byte for byte under this object's current source. They must
// share one source, because a source record copied along would hold an index into the other list's
// sources.
void ConfigSections::append(const iterator& from, const iterator& to) {
  if (from == to) return;
  close_section();
  // Reserving first, with the slack reserve_more adds, leaves room for the source record too, so
  // one growth is enough.
  reserve_more(static_cast<size_t>(to.at_ - from.at_));
  put_source();
  // The records as they are: `from` stands on a section, and a run of sections of one source
  // holds nothing but sections and entries.
  const size_t size = static_cast<size_t>(to.at_ - from.at_);
  if (data_.capacity() - data_.size() < size) reserve_more(size);
  std::memcpy(data_.data() + data_.size(), from.at_, size);
  data_.set_size(data_.size() + size);
  entry_in_section_ = false;
}

// Copies the stored views into sections of their own. Names and values are carried over, the
// entries' line numbers are not.
std::vector<ConfigSection> to_sections(const ConfigSectionList& stored) {
  std::vector<ConfigSection> out;
  for (const ConfigSectionView& s : stored) {
    ConfigSection& section = out.emplace_back();
    section.name = s.name;
    if (s.subsection) section.subsection = std::string(*s.subsection);
    section.origin = s.origin;
    section.scope = s.scope;
    section.repository_own = s.repository_own;
    for (const ConfigEntryView& e : s.entries) {
      ConfigEntry& entry = section.entries.emplace_back();
      entry.name = e.name;
      // An entry without a value stays without one, distinct from an empty value.
      if (e.value) entry.value = std::string(*e.value);
    }
  }
  return out;
}

// ---- lookups

std::vector<std::optional<std::string>> Config::get_all(std::string_view section,
                                                        std::optional<std::string_view> subsection,
                                                        std::string_view name,
                                                        const SectionFilter& filter) const {
  std::vector<std::optional<std::string>> values;
  for (auto it = sections_.begin(), end = sections_.end(); it != end; ++it) {
    // Section names match without regard to ASCII case, subsections exactly; a lookup without a
    // subsection does not match one that is empty. The entries are decoded only for sections that
    // pass.
    if (!detail::ascii_iequals(it.name(), section) || it.subsection() != subsection) continue;
    const ConfigSectionView s = *it;
    if (filter && !filter(s)) continue;
    for (const auto& e : s.entries)
      if (detail::ascii_iequals(e.name, name))
        values.push_back(e.value ? std::optional<std::string>(*e.value) : std::nullopt);
  }
  return values;
}

std::optional<std::optional<std::string>> Config::get(std::string_view section,
                                                      std::optional<std::string_view> subsection,
                                                      std::string_view name,
                                                      const SectionFilter& filter) const {
  // The last match wins. The outer optional is empty when nothing matched, the inner one when the
  // winning entry has no value.
  auto values = get_all(section, subsection, name, filter);
  if (values.empty()) return std::nullopt;
  return values.back();
}

}  // namespace git
