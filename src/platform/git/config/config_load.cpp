// The configuration sources and the order Git merges them in.
#include <cstdlib>

#include "config/config_loader.hpp"
#include "config/config_locations.hpp"
#include "config/config_parse.hpp"
#include "git/config.hpp"
#include "text/text.hpp"

namespace git {

namespace {

using detail::Loader;

// extensions.worktreeConfig, read from the repository's `config` itself (not its includes).
[[nodiscard]] err::Result<bool> worktree_config(const ConfigSections& sections,
                                                const std::string& path) {
  // The last entry wins, so `true` followed by `false` gives false, yet a bad value earlier in the
  // file still fails the load.
  bool on = false;
  for (const auto& s : sections) {
    // Included sections inherit the Local scope, so only the origin tells them apart. `path` must
    // therefore be the very string the file was loaded under.
    if (s.name != "extensions" || s.subsection || s.scope != ConfigScope::Local || s.origin != path)
      continue;
    for (const auto& e : s.entries) {
      if (e.name != "worktreeconfig") continue;
      std::optional<std::string> value;
      if (e.value) value = std::string(*e.value);
      // A bare name goes in as null, which keeps it distinct from an empty value.
      auto b = detail::parse_bool(value ? value->c_str() : nullptr);
      if (!b)
        return err::fail("Bad boolean config value " +
                         text::excerpt(value.value_or(""), text::Quotes::Single) +
                         " for 'extensions.worktreeconfig'");
      on = *b;
    }
  }
  return on;
}

[[nodiscard]] err::Result<void> system_and_global(Loader& loader, GetEnv env) {
  const char* nosystem = env("GIT_CONFIG_NOSYSTEM");
  // Unset means the system file is read, while a value that is no boolean stops the whole load.
  auto skip = nosystem ? detail::parse_bool(nosystem) : std::optional<bool>(false);
  if (!skip)
    return err::fail("Bad boolean environment value " +
                     text::shown(nosystem, text::Quotes::Single) + " for 'GIT_CONFIG_NOSYSTEM'");
  if (!*skip) {
    if (auto system = detail::system_config_file(env)) {
      if (auto r = loader.file(*system, ConfigScope::System, false, false); !r) return r;
    }
  }
  // This one file replaces both per-user files below, and even an empty value takes this branch.
  // An unreadable global file is skipped, whereas an unreadable system file is an error.
  if (const char* global = env("GIT_CONFIG_GLOBAL"))
    return loader.file(global, ConfigScope::Global, false, true);
  const std::optional<std::string> home = detail::home_directory(env);
  const char* xdg = env("XDG_CONFIG_HOME");
  std::optional<std::string> xdg_file;
  // An empty XDG_CONFIG_HOME counts as unset and falls back to the home directory.
  if (xdg && *xdg) {
    xdg_file = std::string(xdg) + "/git/config";
  } else if (home) {
    xdg_file = *home + "/.config/git/config";
  }
  if (xdg_file) {
    if (auto r = loader.file(*xdg_file, ConfigScope::Global, false, true); !r) return r;
  }
  if (home) return loader.file(*home + "/.gitconfig", ConfigScope::Global, false, true);
  return {};
}

// Each step appends to the same loader, so the order of calls is the order of the entries: system,
// global, local, worktree, environment. With a null `repo` the two repository steps drop out.
[[nodiscard]] err::Result<void> load_all(Loader& loader, const ConfigRepoPaths* repo,
                                         ParsedConfig* local_parsed, GetEnv env) {
  if (auto r = system_and_global(loader, env); !r) return r;
  if (repo) {
    std::string local = repo->common_dir + "/config";
    auto r = local_parsed ? loader.parsed(local, std::move(*local_parsed), ConfigScope::Local, true)
                          : loader.file(local, ConfigScope::Local, true, false);
    if (!r) return r;
    // This must follow the local file, since it searches the sections the loader already holds.
    auto worktree = worktree_config(loader.sections(), local);
    if (!worktree) return std::unexpected(std::move(worktree.error()));
    if (*worktree) {
      auto r = loader.file(repo->git_dir + "/config.worktree", ConfigScope::Worktree, true, false);
      if (!r) return r;
    }
  }
  return detail::add_environment_overrides(loader, env);
}

[[nodiscard]] err::Result<Config> load(const ConfigRepoPaths* repo, ParsedConfig* local_parsed,
                                       GetEnv env) {
  Loader loader(repo, env);
  if (auto r = load_all(loader, repo, local_parsed, env); !r)
    return std::unexpected(std::move(r.error()));
  return Config(loader.take());
}

}  // namespace

err::Result<Config> load_config(const ConfigRepoPaths* repo, GetEnv env) {
  return load(repo, nullptr, env);
}

// `local` takes the place of reading `config` in the common directory, but its includes are still
// followed from disk.
err::Result<Config> load_config(const ConfigRepoPaths& repo, ParsedConfig&& local, GetEnv env) {
  return load(&repo, &local, env);
}

// Loads a single file and its includes, without the other sources or the environment overrides. A
// missing file gives no sections rather than an error, and with a null `repo` no `gitdir` or
// `onbranch` condition holds.
err::Result<std::vector<ConfigSection>> load_config_file(const std::string& path, ConfigScope scope,
                                                         bool repository_own,
                                                         const ConfigRepoPaths* repo, GetEnv env) {
  Loader loader(repo, env);
  if (auto r = loader.file(path, scope, repository_own, false); !r)
    return std::unexpected(std::move(r.error()));
  return to_sections(loader.sections());
}

}  // namespace git
