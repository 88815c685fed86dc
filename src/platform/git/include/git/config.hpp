// Git configuration: the file syntax, and the merged view of every configuration source.
//
// Sections are kept as they were read (empty ones included), each with the file it came from,
// its scope, and whether that file belongs to the repository itself, so that callers can apply
// a trust rule per section.
//
// They are stored compactly (ConfigSections): names and values one after the other in one
// buffer, the file of a run of sections written once, a name repeated by the next entry not
// written again. A file takes no more room stored than as text, about, whatever it holds (a
// file of 16 million empty sections, or of 22 million keys, included); sections and entries
// are read through views into that storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "os/env.hpp"

namespace git {

enum class ConfigScope { System, Global, Local, Worktree, Environment };

struct ConfigEntry {
  std::string name;                  // variable name, lower-case
  std::optional<std::string> value;  // nullopt for a key without "=" (boolean true)
};

/// The name of the file (or the label of the overrides) that sections came from. Every section
/// read from one file shares the one copy, so that a file of many sections does not copy its
/// path into each.
class SourceName {
 public:
  SourceName() = default;
  SourceName(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
  SourceName(const char* name) : SourceName(std::string(name)) {}
  SourceName(std::string_view name) : SourceName(std::string(name)) {}

  const std::string& str() const {
    static const std::string none;
    return name_ ? *name_ : none;
  }
  friend bool operator==(const SourceName& a, std::string_view b) { return a.str() == b; }

 private:
  std::shared_ptr<const std::string> name_;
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

/// One entry of a stored section. The texts are views into the storage that yielded it, valid
/// while that storage lives and is not added to.
struct ConfigEntryView {
  std::string_view name;                  // lower-case
  std::optional<std::string_view> value;  // nullopt for a key without "="
  int line = 0;  // in a parsed file, the line an entry of an include section ended on; else 0
};

/// The entries of one stored section, in file order.
class ConfigEntries {
 public:
  class iterator {
   public:
    using value_type = ConfigEntryView;
    using difference_type = std::ptrdiff_t;
    ConfigEntryView operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    friend class ConfigEntries;
    const char* at_ = nullptr;
    std::string_view name_;  // the previous entry's name, which an entry may repeat
    int line_ = 0;           // the line of the previous entry that has one
  };

  iterator begin() const;
  iterator end() const;
  bool empty() const { return begin_ == end_; }

 private:
  friend class ConfigSections;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  int line_ = 0;
};

/// One stored section.
struct ConfigSectionView {
  std::string_view name;                       // lower-case
  std::optional<std::string_view> subsection;  // exact bytes; nullopt when the header had none
  const SourceName& origin;                    // path of the file, or a label for overrides
  ConfigScope scope;
  bool repository_own;  // from the repository's config or config.worktree (or their includes)
  ConfigEntries entries;
};

/// Sections stored one after the other in one buffer (see the top of this file), in the order
/// they were added.
class ConfigSections {
 public:
  class iterator {
   public:
    using value_type = ConfigSectionView;
    using difference_type = std::ptrdiff_t;
    ConfigSectionView operator*() const;
    /// The section's name and subsection, without making its view.
    std::string_view name() const { return name_; }
    const std::optional<std::string_view>& subsection() const { return subsection_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    friend class ConfigSections;
    void settle();  // moves past source records and reads the section at at_, if any
    const ConfigSections* store_ = nullptr;
    const char* at_ = nullptr;  // the section's record; the end of the buffer at the end
    const char* end_ = nullptr;
    size_t source_ = 0;
    std::string_view name_;
    std::optional<std::string_view> subsection_;
    ConfigEntries entries_;
    int next_line_ = 0;  // the line of the section's last entry that keeps one
  };

  ConfigSections() = default;
  /// Stores `sections` (each with its own origin, scope and trust).
  explicit ConfigSections(const std::vector<ConfigSection>& sections);

  iterator begin() const;
  iterator end() const;
  bool empty() const { return data_.empty(); }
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
  /// Adds, as they are, the sections of `other` from `from` up to `to` (all of one source), as
  /// coming from the current source.
  void append(const ConfigSections& other, const iterator& from, const iterator& to);
  /// Makes room for `bytes` more, growing at least geometrically.
  void reserve_more(size_t bytes);

 private:
  struct Source {
    SourceName origin;
    ConfigScope scope;
    bool repository_own;
  };
  void put_varint(size_t n);
  void put_text(std::string_view text);
  void close_section();  // gives the section being added its size, when it may have one

  std::string data_;
  std::vector<Source> sources_;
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

/// The sections of `stored` as values of their own (for small configurations: tests, tools).
[[nodiscard]] std::vector<ConfigSection> to_sections(const ConfigSections& stored);

/// One file parsed, its includes not yet followed. Entries of `include` and `includeIf`
/// sections keep the line they ended on, for errors raised while following them. `bytes` is the
/// size of the text.
struct ParsedConfig {
  ConfigSections sections;
  size_t bytes = 0;
};

/// Which sections a lookup considers.
using SectionFilter = std::function<bool(const ConfigSectionView&)>;

class Config {
 public:
  Config() = default;
  explicit Config(ConfigSections sections) : sections_(std::move(sections)) {}
  explicit Config(const std::vector<ConfigSection>& sections) : sections_(sections) {}

  /// Every section in merge order (later sections win for single-valued keys).
  const ConfigSections& sections() const { return sections_; }

  /// Every value of `section[.subsection].name` in merge order. `section` and `name` are
  /// compared case-insensitively, the subsection byte-exactly (nullopt: sections without one).
  /// Only sections accepted by `filter` (when given) are considered.
  std::vector<std::optional<std::string>> get_all(std::string_view section,
                                                  std::optional<std::string_view> subsection,
                                                  std::string_view name,
                                                  const SectionFilter& filter = {}) const;

  /// The last value, as get_all(...).back(); nullopt when the key is not set at all.
  std::optional<std::optional<std::string>> get(std::string_view section,
                                                std::optional<std::string_view> subsection,
                                                std::string_view name,
                                                const SectionFilter& filter = {}) const;

 private:
  ConfigSections sections_;
};

/// The loader reads the environment only through such a function, so that tests can hand it
/// their own.
using os::GetEnv;
using os::process_env;

/// The repository a configuration is loaded for.
struct ConfigRepoPaths {
  std::string git_dir;     // `includeIf "gitdir:..."` matches it; `onbranch:` reads its HEAD
  std::string common_dir;  // holds `config`
  // When Git, having found the repository, holds the Git directory as a path relative to the
  // directory it works in: that directory (`top`) and the relative path (".git" in a working
  // tree's top, "." when the search started in the Git directory). `includeIf "gitdir:..."`
  // then also matches that path made absolute as Git makes it, from PWD when PWD names `top`.
  // Empty `relative_git_dir`: Git holds the real path.
  std::string top;
  std::string relative_git_dir;
  // extensions.refStorage and extensions.objectFormat as the repository format gives them:
  // `onbranch:` follows HEAD through the reference store they name.
  std::optional<std::string> ref_storage;
  std::optional<std::string> object_format;
};

/// Loads the configuration as Git merges it: the system file (GIT_CONFIG_SYSTEM, else
/// /etc/gitconfig; none when GIT_CONFIG_NOSYSTEM is true), the global files (GIT_CONFIG_GLOBAL,
/// else $XDG_CONFIG_HOME/git/config or ~/.config/git/config, then ~/.gitconfig), the
/// repository's `config` and, with extensions.worktreeConfig, its `config.worktree`, then the
/// GIT_CONFIG_COUNT and GIT_CONFIG_PARAMETERS overrides. Includes are followed where they
/// stand; missing files are skipped. `repo` is null outside a repository.
[[nodiscard]] err::Result<Config> load_config(const ConfigRepoPaths* repo,
                                              GetEnv env = process_env);

/// As load_config for a repository whose `config` was already read and parsed (`local`, as
/// read_repository_config gives it): its sections are taken over instead of reading the file
/// again.
[[nodiscard]] err::Result<Config> load_config(const ConfigRepoPaths& repo, ParsedConfig&& local,
                                              GetEnv env = process_env);

/// Reads one file and the files it includes, as `git config --file` does. A missing file gives
/// no sections.
[[nodiscard]] err::Result<std::vector<ConfigSection>> load_config_file(const std::string& path,
                                                                       ConfigScope scope,
                                                                       bool repository_own,
                                                                       const ConfigRepoPaths* repo,
                                                                       GetEnv env = process_env);

/// Parses the text of one configuration file. Include directives are returned as ordinary
/// entries; following them is the loader's business. `origin` names the file in errors.
[[nodiscard]] err::Result<std::vector<ConfigSection>> parse_config(std::string_view text,
                                                                   std::string_view origin,
                                                                   ConfigScope scope,
                                                                   bool repository_own);

}  // namespace git
