// Git configuration: the file syntax, and the merged view of every configuration source.
//
// Sections are kept as they were read (empty ones included), each with the file it came from,
// its scope, and whether that file belongs to the repository itself, so that callers can apply
// a trust rule per section.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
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

/// One file parsed, its includes not yet followed: its sections, and for every entry the line
/// it ended on (for errors raised while following includes), all in one array: entry j of
/// sections[i] ended on line lines[first_line[i] + j]. `bytes` is the size of the text.
struct ParsedConfig {
  std::vector<ConfigSection> sections;
  std::vector<size_t> first_line;
  std::vector<int> lines;
  size_t bytes = 0;

  /// The lines of the entries of sections[i].
  std::span<const int> lines_of(size_t i) const {
    size_t end = i + 1 < first_line.size() ? first_line[i + 1] : lines.size();
    return std::span<const int>(lines).subspan(first_line[i], end - first_line[i]);
  }
};

/// Which sections a lookup considers.
using SectionFilter = std::function<bool(const ConfigSection&)>;

class Config {
 public:
  Config() = default;
  explicit Config(std::vector<ConfigSection> sections) : sections_(std::move(sections)) {}

  /// Every section in merge order (later sections win for single-valued keys).
  const std::vector<ConfigSection>& sections() const { return sections_; }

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
  std::vector<ConfigSection> sections_;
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
