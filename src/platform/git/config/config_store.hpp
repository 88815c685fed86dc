// The compact store of configuration sections, the reader's own: ConfigSections writes the
// storage that a ConfigSectionList (git/config.hpp) reads, and the owning form of sections that
// tests build configurations from.
//
// Names and values stand one after the other in one buffer, the file of a run of sections is
// written once, and a name repeated by the next entry is not written again. A file takes no more
// room stored than as text, about, whatever it holds (a file of 16 million empty sections, or of
// 22 million keys, included).
//
// The buffer holds records, each starting with a byte whose low two bits say what it is and
// whose other bits say what follows; numbers are LEB128 varints, texts a varint length and the
// bytes.
//   source   SOURCE, index                      the sections that follow come from that source
//   section  SECTION [| SUB] [| SIZED], name [, subsection] [, size of its entries]
//   entry    ENTRY [| VALUE] [| SAME] [| LINE], [name unless SAME] [, value] [, line - previous]
// SAME: the name is the previous entry's of the same section. LINE: the entry keeps its line,
// as the difference from the line of the previous entry that kept one.
// SIZED: the section's entries take that many bytes, so that a walk over the sections steps
// over them at once. A section gets its size when the next one is added, or when the storage is
// finished (the parser finishes a file's), if it has entries and none of them keeps a line (a
// walk needs those to count lines on); the others are walked over entry by entry, which is
// always correct.
//
// Records are written in place into the list's buffer (ConfigSectionList::Buffer), which is
// grown first when it has no room for the most bytes a record may take.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/config.hpp"

namespace git {

struct ConfigSection;

/// A section list that sections are added to, in order. What is added is read through the
/// views of ConfigSectionList; texts read stay valid while nothing more is added.
class ConfigSections : public ConfigSectionList {
 public:
  ConfigSections() = default;
  /// Stores `sections` (each with its own origin, scope and trust).
  explicit ConfigSections(const std::vector<ConfigSection>& sections);

  /// The bytes the storage holds.
  size_t stored_bytes() const { return data_.size(); }

  /// Sections added from now on come from `origin`. Returns the source's number, for use_source.
  size_t add_source(SourceName origin, ConfigScope scope, bool repository_own);
  /// Sections added from now on come from source `index` again.
  void use_source(size_t index);
  void add_section(std::string_view name, std::optional<std::string_view> subsection);
  /// Adds an entry to the last section added. `line`, when not 0, is kept with it (lines only
  /// grow within one storage).
  void add_entry(std::string_view name, std::optional<std::string_view> value, int line = 0);
  /// Gives the last section added its size, when it may have one, as adding another section
  /// would: a walk over the sections then steps over its entries at once. No entry may be added
  /// to it afterwards (the parser calls it when a file ends).
  void finish();
  /// Adds the sections from `from` up to `to`, iterators of another list, as coming from the
  /// current source, by copying their records as they are. The copy reads the same here only
  /// when `from` is not past `to`, all those sections come from one source of that list (a
  /// source record between them would name a source of that list, not of this one), and none
  /// of their entries keeps a line (a line is stored as the difference from the line before it
  /// there).
  void append(const iterator& from, const iterator& to);
  /// Makes room for `bytes` more, growing at least geometrically.
  void reserve_more(size_t bytes);

  /// The sections as a list of their own; nothing may be added afterwards.
  ConfigSectionList take() { return std::move(*this); }

 private:
  template <class Write>
  void put(size_t most, Write write);  // appends one record of at most `most` bytes
  void put_source();     // writes a source record when the current source is not in effect
  void close_section();  // gives the section being added its size, when it may have one

  size_t current_source_ = 0;  // where sections added now come from
  size_t written_source_ = 0;  // the source in effect at the end of data_
  // The name of the last entry of the last section, as stored in data_ (size 0: none).
  size_t last_name_at_ = 0;
  size_t last_name_size_ = 0;
  bool entry_in_section_ = false;
  int last_line_ = 0;
  // The last section added while entries may still be added to it: where its record and its
  // entries start, and whether an entry keeps its line.
  struct OpenSection {
    size_t tag_at;
    size_t entries_at;
    bool lines;
  };
  std::optional<OpenSection> open_section_;
};

// ---- sections as values of their own, for small configurations built by hand (tests, tools)

struct ConfigEntry {
  std::string name;                  // variable name, lower-case
  std::optional<std::string> value;  // nullopt for a key without "=" (boolean true)
};

struct ConfigSection {
  std::string name;                       // section name, lower-case
  std::optional<std::string> subsection;  // exact bytes; nullopt when the header had none
  SourceName origin;                      // path of the file, or a label for overrides
  ConfigScope scope = ConfigScope::Local;
  bool repository_own =
      false;  // from the repository's config or config.worktree (or their includes)
  std::vector<ConfigEntry> entries;  // in file order
};

/// The sections of `stored` as values of their own.
[[nodiscard]] std::vector<ConfigSection> to_sections(const ConfigSectionList& stored);

}  // namespace git
