// The repository's own `config`, read once when the repository is opened: the repository format
// (core.repositoryformatversion and the extensions) is checked from it as Git checks it before
// it uses a repository, and the configuration loader then takes the parsed file over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_parse.hpp"
#include "error/error.hpp"
#include "git/repository_format.hpp"

namespace git {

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
