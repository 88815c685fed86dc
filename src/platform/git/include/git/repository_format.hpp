// The repository format: what a repository's configuration says about its storage formats,
// checked as Git checks it when the repository is opened (Repository::format).
#pragma once

#include <optional>
#include <string>

namespace git {

struct RepositoryFormat {
  int version = 0;                           // core.repositoryformatversion
  std::optional<std::string> ref_storage;    // extensions.refStorage
  std::optional<std::string> object_format;  // extensions.objectFormat
};

}  // namespace git
