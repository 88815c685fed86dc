// Internals of configuration loading shared by its parts: the loader that reads files and
// follows their include directives (config_include.cpp), the sources in Git's order
// (config_load.cpp) and the overrides from the environment (config_env.cpp); and the ways into
// loading that only the reader itself (discovery) and the tests take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_parse.hpp"
#include "config/config_store.hpp"
#include "error/budget.hpp"
#include "error/error.hpp"
#include "git/config.hpp"

namespace git::detail {

/// Where one file, or one override, comes from: the label in errors and whether it is a file
/// (relative includes need one).
struct Origin {
  std::string label;
  bool is_file = false;
  ConfigScope scope = ConfigScope::Local;
  bool own = false;
  size_t source = 0;  // for a file, its source in the loader's sections
};

/// What one load may do in all, includes counted: includes can fan out (each file including many
/// others, several levels deep) into millions of reads of the same few files, and conditional
/// includes into millions of matches. Real setups, a thousand included files or a thousand
/// includeIf sections at a path thousands of bytes deep, stay a hundred times inside.
inline constexpr err::Bound CONFIG_FILES{"read", 10000, "configuration files (includes counted)"};
inline constexpr err::Bound CONFIG_BYTES{"read", uint64_t(64) << 20,
                                         "bytes of configuration (includes counted)"};
/// One includeIf pattern: a real one is a path or branch name, at most a few hundred bytes.
inline constexpr err::Bound INCLUDE_PATTERN{"match an includeIf pattern of", uint64_t(64) << 10,
                                            "bytes"};
/// The steps of matching the includeIf patterns of one load (see wildmatch.hpp): a pattern
/// costs its length plus a few steps per byte of the path it is matched against.
inline constexpr err::Bound MATCH_WORK{"take", uint64_t(1) << 30,
                                       "steps matching includeIf patterns"};

/// Collects sections in merge order, following include directives where they stand.
class Loader {
 public:
  Loader(const ConfigRepoPaths* repo, GetEnv env) : repo_(repo), env_(env) {}

  /// Reads `path` with its includes; a missing file adds nothing. `eacces_ok` makes an
  /// unreadable file count as missing.
  [[nodiscard]] err::Result<void> file(const std::string& path, ConfigScope scope, bool own,
                                       bool eacces_ok);

  /// Adds the sections of the file `path`, already read and parsed, with its includes.
  [[nodiscard]] err::Result<void> parsed(const std::string& path, ParsedConfig&& parsed,
                                         ConfigScope scope, bool own);

  /// Adds one override (`origin` is no file): the entry `name` of `section[.subsection]`
  /// (names lower-case), in a section of its own; an include directive is followed where it
  /// stands.
  [[nodiscard]] err::Result<void> override_entry(std::string_view section,
                                                 std::optional<std::string_view> subsection,
                                                 std::string_view name,
                                                 std::optional<std::string_view> value,
                                                 const Origin& origin);

  [[nodiscard]] const ConfigSections& sections() const { return out_; }
  [[nodiscard]] ConfigSectionList take() { return out_.take(); }

 private:
  // Reads and parses one file, within what a load may read in all; nullopt when it is missing.
  // The text is released once parsed.
  [[nodiscard]] err::Result<std::optional<ParsedConfig>> read(const std::string& path,
                                                              bool eacces_ok);
  // Counts one file of `bytes` against what a load may read in all.
  [[nodiscard]] err::Result<void> count(size_t bytes);
  [[nodiscard]] err::Result<void> add_parsed(ParsedConfig&& parsed, Origin origin);
  // Adds the section `s`, whose entries hold include directives, each followed where it stands:
  // the included sections go between the entries before and after the directive.
  [[nodiscard]] err::Result<void> directives(const ConfigSectionView& s, const Origin& origin);
  // The file the entry `name` = `value` of section `section[.subsection]` asks to include,
  // nullopt when it is no include directive or its condition does not hold.
  [[nodiscard]] err::Result<std::optional<std::string>> include_target(
      std::string_view section, const std::optional<std::string_view>& subsection,
      std::string_view name, const std::optional<std::string_view>& value, const Origin& origin);
  // Follows one include directive; false when the file does not exist.
  [[nodiscard]] err::Result<bool> include(const std::string& path, const Origin& from);
  [[nodiscard]] err::Result<bool> condition(std::string_view cond, const Origin& origin);
  [[nodiscard]] err::Result<bool> by_gitdir(std::string_view cond, const Origin& origin,
                                            bool icase);
  [[nodiscard]] err::Result<bool> by_branch(std::string_view cond);
  // Matches one pattern, within what a load may spend on matching in all.
  [[nodiscard]] err::Result<bool> match(std::string_view pattern, std::string_view text,
                                        bool icase);
  // The Git directory's real path, and the path Git holds made absolute (see by_gitdir); read
  // once per load.
  const std::string& real_git_dir();
  const std::optional<std::string>& git_dir_through_pwd();
  std::optional<std::string> read_head_branch() const;

  const ConfigRepoPaths* repo_;
  GetEnv env_;
  int depth_ = 0;
  err::Budget files_{CONFIG_FILES};
  err::Budget bytes_{CONFIG_BYTES};
  err::Budget match_work_{MATCH_WORK};
  bool branch_read_ = false;
  std::optional<std::string> branch_;
  std::optional<std::string> real_git_dir_;
  std::optional<std::optional<std::string>> git_dir_through_pwd_;
  std::optional<size_t> overrides_source_;
  ConfigSections out_;
};

/// Expands `~/`, `~user/` (HOME read through `env`; with `real_home` its real path) and
/// `%(prefix)/` at the start of a path, as Git expands paths in its configuration; nullopt when
/// it cannot.
[[nodiscard]] std::optional<std::string> interpolate_path(const std::string& path, bool real_home,
                                                          GetEnv env);

/// Adds the overrides of GIT_CONFIG_COUNT (with its GIT_CONFIG_KEY_<i> / GIT_CONFIG_VALUE_<i>
/// pairs) and then of GIT_CONFIG_PARAMETERS, as `env` reads them.
[[nodiscard]] err::Result<void> add_environment_overrides(Loader& loader, GetEnv env);

}  // namespace git::detail

namespace git {

/// As load_config for a repository whose `config` was already read and parsed (`local`, as
/// read_repository_config gives it): its sections are taken over instead of reading the file
/// again.
[[nodiscard]] err::Result<Config> load_config(const ConfigRepoPaths& repo, ParsedConfig&& local,
                                              GetEnv env = process_env);

/// Reads one file and the files it includes, as `git config --file` does, into sections of
/// their own (for tests and tools). A missing file gives no sections.
[[nodiscard]] err::Result<std::vector<ConfigSection>> load_config_file(const std::string& path,
                                                                       ConfigScope scope,
                                                                       bool repository_own,
                                                                       const ConfigRepoPaths* repo,
                                                                       GetEnv env = process_env);

}  // namespace git
