// Git configuration as the rest of the program reads it: the merged view of every configuration
// source, and the call that loads it.
//
// Sections are kept as they were read (empty ones included), each with the file it came from,
// its scope, and whether that file belongs to the repository itself, so that callers can apply
// a trust rule per section. They are read through views (ConfigSectionView, ConfigEntryView)
// into storage the configuration owns; how that storage is laid out and written, the parser
// and the loader are the reader's own (its config/ folder, config_store.hpp first).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "os/env.hpp"

namespace git {

class ConfigSections;  // writes the storage of a ConfigSectionList (the reader's own)

enum class ConfigScope { System, Global, Local, Worktree, Environment };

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

/// One entry of a section. The texts are views into the storage that yielded it, valid while
/// that storage lives and is not added to.
struct ConfigEntryView {
  std::string_view name;                  // lower-case
  std::optional<std::string_view> value;  // nullopt for a key without "="
  int line = 0;  // in a parsed file, the line an entry of an include section ended on; else 0
};

/// The entries of one section, in file order.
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
  friend class ConfigSectionList;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  int line_ = 0;
};

/// One section.
struct ConfigSectionView {
  std::string_view name;                       // lower-case
  std::optional<std::string_view> subsection;  // exact bytes; nullopt when the header had none
  const SourceName& origin;                    // path of the file, or a label for overrides
  ConfigScope scope;
  bool repository_own;  // from the repository's config or config.worktree (or their includes)
  ConfigEntries entries;
};

/// Sections in the order they were added, stored in one buffer that this list owns. The views
/// it hands out stay valid when the list is moved.
class ConfigSectionList {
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
    friend class ConfigSectionList;
    friend class ConfigSections;  // copies the records between two iterators

    void settle();  // moves past source records and reads the section at at_, if any
    const ConfigSectionList* list_ = nullptr;
    const char* at_ = nullptr;  // the section's record; the end of the buffer at the end
    const char* end_ = nullptr;
    size_t source_ = 0;
    std::string_view name_;
    std::optional<std::string_view> subsection_;
    ConfigEntries entries_;
    int next_line_ = 0;  // the line of the section's last entry that keeps one
  };

  iterator begin() const;
  iterator end() const;
  bool empty() const { return data_.size() == 0; }

 protected:
  struct Source {
    SourceName origin;
    ConfigScope scope;
    bool repository_own;
  };
  // The bytes of the records: always in an allocation of their own, so that views stay valid
  // when the list moves; ConfigSections writes its records in place into the room past size().
  class Buffer {
   public:
    Buffer() = default;
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer() = default;
    const char* data() const { return bytes_.get(); }
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    void reserve(size_t capacity);                // grows to `capacity`, keeping the bytes
    void set_size(size_t size) { size_ = size; }  // the bytes up to `size` are written

   private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };
  Buffer data_;  // the records of the sections and their entries
  std::vector<Source> sources_;
};

/// Which sections a lookup considers.
using SectionFilter = std::function<bool(const ConfigSectionView&)>;

class Config {
 public:
  Config() = default;
  explicit Config(ConfigSectionList sections) : sections_(std::move(sections)) {}

  /// Every section in merge order (later sections win for single-valued keys).
  const ConfigSectionList& sections() const { return sections_; }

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
  ConfigSectionList sections_;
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

}  // namespace git
