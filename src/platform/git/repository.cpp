#include "repository.hpp"

#include <cstdlib>

#include "head.hpp"

namespace git {

err::Result<Remote> Repository::remote(std::string_view name) const {
  return load_remote(config_, name, [this](const ConfigSection& s) { return counts(s); });
}

err::Result<ObjectId> Repository::head_id() const {
  RepositoryFormat format;
  // The storage formats come from the shared configuration file only.
  auto from_common = [](const ConfigSection& s) { return s.scope == ConfigScope::Local; };
  if (auto v = config_.get("core", std::nullopt, "repositoryformatversion", from_common); v && *v)
    format.version = std::atoi(v->value().c_str());
  if (auto v = config_.get("extensions", std::nullopt, "refstorage", from_common); v && *v)
    format.ref_storage = **v;
  if (auto v = config_.get("extensions", std::nullopt, "objectformat", from_common); v && *v)
    format.object_format = **v;
  return resolve_head(git_dir_, common_dir_, format);
}

}  // namespace git
