// The repository format: core.repositoryformatversion and the extensions, checked as Git checks
// them before it uses a repository.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "git/config.hpp"

namespace git {

/// What the repository's configuration says about its storage formats.
struct RepositoryFormat {
  int version = 0;                           // core.repositoryformatversion
  std::optional<std::string> ref_storage;    // extensions.refStorage
  std::optional<std::string> object_format;  // extensions.objectFormat
};

/// Checks the format declared by `config_text`, the text of a common directory's `config` file
/// (`origin` names it), with Git's rules and wording: a version above 1 is refused; under
/// version 1 an extension Git does not know is refused, and under version 0 one that needs
/// version 1; a known extension with a value it cannot have is refused. Includes are not
/// followed, as Git does not follow them here.
err::Result<RepositoryFormat> parse_repository_format(std::string_view config_text,
                                                      const std::string& origin);

/// The repository's own `config`, read and parsed once: the format is checked from it, and the
/// configuration loader can then take over the parsed file (see load_config).
struct RepositoryConfig {
  RepositoryFormat format;
  std::optional<ParsedConfig> parsed;  // nullopt when missing or unreadable: left to the loader
};

/// Reads `<common_dir>/config` and checks it as parse_repository_format does. A missing file is
/// version 0 without extensions; a file that cannot be read is left to the configuration
/// loader, which reports it.
err::Result<RepositoryConfig> read_repository_config(const std::string& common_dir);

/// read_repository_config's format alone.
err::Result<RepositoryFormat> read_repository_format(const std::string& common_dir);

}  // namespace git
