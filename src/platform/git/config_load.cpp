// Loading and merging the configuration sources, and following include directives.
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ascii.hpp"
#include "config.hpp"
#include "config_parse.hpp"
#include "fs.hpp"
#include "refs.hpp"

namespace git {

// Gathers configuration sections from files, their includes and environment overrides into one
// ordered list. load_config goes through the system, global, repository and worktree files and
// then the overrides, while load_config_file starts from a single path. Both drive a Loader: its
// text is parsed, each section is appended to out_, and an include directive re-enters the same
// path on the spot, so the list keeps reading order. Overrides enter at Loader::section and can
// therefore include files too. A failure travels up as a result and ends the load with no partial
// list.
const char* process_env(const char* name) {
  return std::getenv(name);
}

namespace {

// Counts nested includes, not the file that starts the chain: ten levels are read and the eleventh
// is an error.
constexpr int MAX_INCLUDE_DEPTH = 10;
// 64 * 2^20 = 67,108,864 bytes; a file of exactly this size is still accepted.
constexpr size_t MAX_CONFIG_FILE = size_t(64) << 20;
// Serves as both error label and section origin for overrides from either environment variable.
constexpr const char* COMMAND_LINE = "command line";
// HEAD is read for `onbranch:` only up to this size.
constexpr size_t MAX_HEAD_FOR_BRANCH = 4096;

// The file's bytes; nullopt when it does not exist. A directory reads as an empty file, as it
// does for Git. `eacces_ok` makes an unreadable file count as missing.
err::Result<std::optional<std::string>> read_config_file(const std::string& path, bool eacces_ok) {
  auto fd = fs::open_read(path);
  if (!fd) {
    int e = fd.error();
    // Callers that pass `eacces_ok` are the per-user global files and HEAD; for system, repository
    // and included files a permission error stops the load.
    if (fs::is_missing(e) || (eacces_ok && e == EACCES)) return std::nullopt;
    return err::fail("Could not read config file '" + path + "': " + std::strerror(e));
  }
  struct stat st {};
  // A directory can be opened for reading but not read, so it has to be recognised before the read
  // below. If fstat itself fails, the read decides.
  if (::fstat(fd->get(), &st) == 0 && S_ISDIR(st.st_mode)) return std::string();
  auto bytes = fs::read_to_end(fd->get(), MAX_CONFIG_FILE);
  if (!bytes)
    return err::fail("Could not read config file '" + path + "': " + std::strerror(bytes.error()));
  if (bytes->size() > MAX_CONFIG_FILE) return err::fail("Config file too large: '" + path + "'");
  return std::move(*bytes);
}

// Resolving a path never fails the caller: whatever cannot be resolved is replaced by `fallback`.
std::string realpath_or(const std::string& path, const std::string& fallback) {
  return fs::real_path(path).value_or(fallback);
}

// A pattern ending in `/` matches everything below that directory.
void add_trailing_starstar(std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '/') pattern += "**";
}

// Where one file, or one override, comes from: the label in errors and whether it is a file
// (relative includes need one).
struct Origin {
  // For a file this is also its path, against which relative includes and `./` conditions are
  // resolved.
  std::string label;
  bool is_file = false;
  ConfigScope scope = ConfigScope::Local;
  // Handed to the parser and inherited by included files; load_all sets it for the repository's
  // `config` and `config.worktree`.
  bool own = false;
};

// Holds the state of one load: the sections so far, the current include depth and the cached
// branch of HEAD. `repo_` is borrowed and may be null, in which case no gitdir or onbranch
// condition holds; it must outlive the loader.
class Loader {
 public:
  Loader(const ConfigRepoPaths* repo, GetEnv env) : repo_(repo), env_(env) {}

  // Reads `path` with its includes; a missing file adds nothing.
  err::Result<void> file(const std::string& path, ConfigScope scope, bool own, bool eacces_ok) {
    auto text = read_config_file(path, eacces_ok);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return {};
    return add_text(**text, Origin{path, true, scope, own});
  }

  // Parses one file's text and adds its sections, following their includes.
  err::Result<void> add_text(const std::string& text, const Origin& origin) {
    auto parsed = detail::parse_config_lines(text, origin.label, origin.scope, origin.own);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // `lines[i]` holds the line numbers of the entries in `sections[i]`, so the two are walked
    // with one index.
    for (size_t i = 0; i < parsed->sections.size(); ++i) {
      if (auto r = section(std::move(parsed->sections[i]), parsed->lines[i], origin); !r) return r;
    }
    return {};
  }

  // Adds one section, following the include directives among its entries where they stand:
  // the included sections go between the entries before and after the directive.
  err::Result<void> section(ConfigSection s, const std::vector<int>& lines, const Origin& origin) {
    // With its entries taken out, `s` remains as an empty header that is copied for each piece the
    // section is split into.
    std::vector<ConfigEntry> entries = std::move(s.entries);
    s.entries.clear();
    ConfigSection current = s;
    bool split = false;
    for (size_t j = 0; j < entries.size(); ++j) {
      current.entries.push_back(std::move(entries[j]));
      // The directive has already been stored, so it stays in the result, ahead of what it
      // includes.
      auto target = include_target(s, current.entries.back(), origin);
      if (!target) {
        // An override has no line or file to report, so its error goes up without that context.
        if (!origin.is_file) return std::unexpected(std::move(target.error()));
        int line = j < lines.size() ? lines[j] : 0;
        return std::unexpected(
            std::move(target.error())
                .context("bad config line " + std::to_string(line) + " in file " + origin.label));
      }
      if (!*target) continue;
      // The piece so far must be stored before the include runs, or the included sections would
      // precede it. Entries a, path, b give a section with a and path, then the included sections,
      // then a section with b.
      out_.push_back(std::move(current));
      current = s;
      split = true;
      if (auto r = include(**target, origin); !r) return r;
    }
    // A section that had no entries from the start is kept, but the empty remainder after a
    // directive in last place is dropped.
    if (!split || !current.entries.empty()) out_.push_back(std::move(current));
    return {};
  }

  // Lets load_all look at what has been read so far, before it decides on the worktree file.
  const std::vector<ConfigSection>& sections() const { return out_; }
  // Moves the list out, so this is the last call made on a loader.
  std::vector<ConfigSection> take() { return std::move(out_); }

 private:
  // The file an entry asks to include, nullopt when it is no include directive or its
  // condition does not hold.
  err::Result<std::optional<std::string>> include_target(const ConfigSection& s,
                                                         const ConfigEntry& e,
                                                         const Origin& origin) {
    if (e.name != "path") return std::nullopt;
    bool plain = s.name == "include" && !s.subsection;
    // The condition is evaluated just for `path` entries of an `includeif` with a subsection, so
    // other entries cause no path lookup or read of HEAD.
    bool conditional = s.name == "includeif" && s.subsection && condition(*s.subsection, origin);
    if (!plain && !conditional) return std::nullopt;
    // This and the checks below come after the condition, so a faulty path under a condition that
    // does not hold is no error.
    if (!e.value) return err::fail("Missing value for 'include.path'");
    auto expanded = interpolate(*e.value, false);
    if (!expanded) return err::fail("Could not expand include path '" + *e.value + "'");
    if (!expanded->empty() && expanded->front() == '/') return expanded;
    if (!origin.is_file) return err::fail("Relative config includes must come from files");
    size_t slash = origin.label.rfind('/');
    if (slash == std::string::npos) return expanded;
    // The slash is kept: `extra.inc` in `/home/u/.gitconfig` gives `/home/u/extra.inc`. A label
    // without a slash leaves the path relative to the working directory.
    return origin.label.substr(0, slash + 1) + *expanded;
  }

  // The included file is opened directly: a missing one is skipped, any other failure to open
  // or read it is an error.
  err::Result<void> include(const std::string& path, const Origin& from) {
    auto text = read_config_file(path, false);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return {};
    // Counted once the file is known to exist, so missing files use up no depth. A file that
    // includes itself ends here when the counter reaches 11.
    if (++depth_ > MAX_INCLUDE_DEPTH)
      return err::fail("Exceeded maximum include depth (" + std::to_string(MAX_INCLUDE_DEPTH) +
                       ") while including '" + path + "' from '" + from.label +
                       "'; this might be due to circular includes");
    // The included file takes over the scope and ownership of the one that names it, but gets its
    // own path as label.
    auto r = add_text(**text, Origin{path, true, from.scope, from.own});
    // Brings siblings back to the same level, so any number of includes side by side count as one.
    --depth_;
    return r;
  }

  // Expands `~/`, `~user/` and `%(prefix)/` at the start of a path; nullopt when it cannot.
  std::optional<std::string> interpolate(const std::string& path, bool real_home) const {
    // The prefix is 10 characters long with its slash, so `%(prefix)/etc/x` becomes `/usr/etc/x`.
    if (path.rfind("%(prefix)/", 0) == 0) return "/usr/" + path.substr(10);
    if (path.empty() || path[0] != '~') return path;
    // Without a slash the whole path is the `~` part: `~` gives 1 and an empty rest, `~bob/x`
    // gives 4, user `bob` and rest `/x`.
    size_t slash = std::min(path.find('/'), path.size());
    std::string rest = path.substr(slash);
    if (slash == 1) {
      const char* home = env_("HOME");
      if (!home) return std::nullopt;
      // Conditions ask for the resolved home because they are compared with a resolved git
      // directory; include paths keep HOME as it is set.
      return (real_home ? realpath_or(home, home) : std::string(home)) + rest;
    }
    std::string user = path.substr(1, slash - 1);
    struct passwd* pw = ::getpwnam(user.c_str());
    if (!pw) return std::nullopt;
    // getpwnam returns storage that a later call may overwrite, so the directory is copied right
    // away.
    return std::string(pw->pw_dir) + rest;
  }

  bool condition(std::string_view cond, const Origin& origin) {
    // The numbers passed to substr here are the lengths of the keywords with their colon: 7, 9 and
    // 9.
    if (cond.rfind("gitdir:", 0) == 0) return by_gitdir(cond.substr(7), origin, false);
    if (cond.rfind("gitdir/i:", 0) == 0) return by_gitdir(cond.substr(9), origin, true);
    if (cond.rfind("onbranch:", 0) == 0) return by_branch(cond.substr(9));
    return false;  // unknown conditions never hold
  }

  bool by_gitdir(std::string_view cond, const Origin& origin, bool icase) {
    if (!repo_) return false;
    std::string pattern(cond);
    // A pattern that cannot be expanded is not an error; it is used unchanged.
    if (auto expanded = interpolate(pattern, true)) pattern = *expanded;
    size_t prefix = 0;
    if (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') {
      // Relative to the directory of the including file; that part matches literally.
      if (!origin.is_file) return false;
      std::string real = realpath_or(origin.label, origin.label);
      size_t slash = real.rfind('/');
      if (slash == std::string::npos) return false;
      // Replaces the dot and keeps the slash. With the including file at `/home/u/.gitconfig`,
      // `./work/` becomes `/home/u/work/`, and `prefix` is 8, the length of `/home/u/`.
      pattern.replace(0, 1, real.substr(0, slash));
      prefix = slash + 1;
    } else if (pattern.empty() || pattern[0] != '/') {
      pattern.insert(0, "**/");
    }
    add_trailing_starstar(pattern);
    // The first `prefix` characters are compared as plain text and only the rest as a glob, so a
    // `*` or `[` in the directory's own name has no special meaning.
    auto try_text = [&](const std::string& text) {
      if (text.size() < prefix) return false;
      std::string_view head(pattern.data(), prefix), text_head(text.data(), prefix);
      if (icase ? !detail::ascii_iequals(head, text_head) : head != text_head) return false;
      return detail::wildmatch(std::string_view(pattern).substr(prefix),
                               std::string_view(text).substr(prefix), icase);
    };
    // Either form of the git directory may match, so a pattern can name the resolved path or the
    // one reached through a symbolic link.
    return try_text(realpath_or(repo_->git_dir, repo_->git_dir)) || try_text(repo_->git_dir);
  }

  bool by_branch(std::string_view cond) {
    if (!repo_) return false;
    // HEAD is read at the first onbranch condition and at most once per loader; a failed or
    // detached result is remembered too.
    if (!branch_read_) {
      branch_ = read_head_branch();
      branch_read_ = true;
    }
    if (!branch_) return false;
    std::string pattern(cond);
    add_trailing_starstar(pattern);
    // Nothing is put in front here, unlike in by_gitdir: `main` does not match `topic/main`, while
    // `topic/` matches everything below it.
    return detail::wildmatch(pattern, *branch_, false);
  }

  // The branch HEAD names (`ref: refs/heads/<branch>`), nullopt when detached or unreadable.
  std::optional<std::string> read_head_branch() const {
    // A read error, a missing HEAD and an oversized one all mean that there is no branch; none of
    // them fails the load.
    auto text = read_config_file(repo_->git_dir + "/HEAD", true);
    if (!text || !*text || (*text)->size() > MAX_HEAD_FOR_BRANCH) return std::nullopt;
    auto target = parse_symref(ascii::trim_end(**text));
    if (!target || !target->starts_with("refs/heads/")) return std::nullopt;
    // 11 is the length of `refs/heads/`.
    return std::string(target->substr(11));
  }

  const ConfigRepoPaths* repo_;
  GetEnv env_;
  int depth_ = 0;
  bool branch_read_ = false;
  std::optional<std::string> branch_;
  std::vector<ConfigSection> out_;
};

using detail::is_key_char;

// Splits an override's key `section[.subsection].name` as Git does: section up to the first
// dot, name after the last, subsection (kept as written) in between.
err::Result<ConfigSection> parse_key(std::string_view key) {
  if (key.empty()) return err::fail("Empty config key");
  // In `branch.my.topic.merge` the first dot is at 6 and the last at 15, giving section `branch`,
  // subsection `my.topic` and name `merge`.
  size_t last = key.rfind('.');
  if (last == std::string_view::npos || last == 0)
    return err::fail("Key does not contain a section: " + std::string(key));
  if (last + 1 == key.size())
    return err::fail("Key does not contain variable name: " + std::string(key));
  size_t first = key.find('.');
  ConfigSection s;
  for (char c : key.substr(0, first)) {
    if (!is_key_char(c)) return err::fail("Invalid key: " + std::string(key));
    s.name.push_back(ascii::to_lower(c));
  }
  std::string_view name = key.substr(last + 1);
  ConfigEntry e;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // A variable name must begin with a letter; section names are held only to the allowed
    // characters.
    if (!is_key_char(c) || (i == 0 && !ascii::is_alpha(c)))
      return err::fail("Invalid key: " + std::string(key));
    e.name.push_back(ascii::to_lower(c));
  }
  // With a single dot the subsection stays unset, which differs from the empty one that `a..b`
  // gives. The include checks depend on that difference.
  if (first != last) {
    std::string_view sub = key.substr(first + 1, last - first - 1);
    if (sub.find('\n') != std::string_view::npos)
      return err::fail("Invalid key (newline): " + std::string(key));
    s.subsection = std::string(sub);
  }
  // The result holds exactly one entry, still without a value; add_override relies on this when it
  // fills in the front entry.
  s.entries.push_back(std::move(e));
  return s;
}

err::Result<void> add_override(Loader& loader, std::string_view key,
                               std::optional<std::string> value) {
  auto s = parse_key(key);
  if (!s) return std::unexpected(std::move(s.error()));
  s->entries.front().value = std::move(value);
  s->origin = COMMAND_LINE;
  s->scope = ConfigScope::Environment;
  // Going through section() lets an override such as `include.path` pull in a file. As the origin
  // is no file, that path must be absolute after expansion.
  return loader.section(std::move(*s), {}, Origin{COMMAND_LINE, false, ConfigScope::Environment});
}

// Reads one shell-single-quoted word at `pos` ('\'' and '\!' may join quoted parts); nullopt
// when the text is not such a word.
std::optional<std::string> dequote_step(std::string_view s, size_t& pos) {
  // `pos` is moved past the word only on success; on failure it keeps its value.
  if (pos >= s.size() || s[pos] != '\'') return std::nullopt;
  std::string out;
  size_t i = pos + 1;
  for (;;) {
    if (i >= s.size()) return std::nullopt;
    char c = s[i++];
    if (c != '\'') {
      out.push_back(c);
      continue;
    }
    // After a closing quote, a backslash, the quoted character and a new opening quote continue
    // the word. `'it'\''s'` reads as it's: the three characters after the first part add one quote
    // and are skipped.
    if (i + 2 < s.size() && s[i] == '\\' && (s[i + 1] == '\'' || s[i + 1] == '!') &&
        s[i + 2] == '\'') {
      out.push_back(s[i + 1]);
      i += 3;
      continue;
    }
    pos = i;
    return out;
  }
}

err::Result<void> old_style_parameter(Loader& loader, const std::string& text) {
  // The key ends at the first `=`, so later ones belong to the value. Without any `=` the value
  // stays unset rather than empty.
  size_t eq = text.find('=');
  std::string key = text.substr(0, eq);
  if (key.empty()) return err::fail("Bogus config parameter: " + text);
  std::optional<std::string> value;
  if (eq != std::string::npos) value = text.substr(eq + 1);
  return add_override(loader, key, std::move(value));
}

// GIT_CONFIG_PARAMETERS: whitespace-separated 'key=value', 'key'='value' or 'key'= items.
err::Result<void> parameters(Loader& loader, std::string_view env) {
  const auto bogus = [] { return err::fail("Bogus format in GIT_CONFIG_PARAMETERS"); };
  size_t pos = 0;
  while (pos < env.size()) {
    auto key = dequote_step(env, pos);
    if (!key) return bogus();
    // The whole item sits in one quoted word, so key and value still have to be separated.
    if (pos >= env.size() || ascii::is_space(env[pos])) {
      if (auto r = old_style_parameter(loader, *key); !r) return r;
    } else if (env[pos] == '=') {
      ++pos;
      // Stays unset for `'key'=` followed by a space or the end, whereas `'key'=''` gives an empty
      // string.
      std::optional<std::string> value;
      if (pos < env.size() && env[pos] == '\'') {
        value = dequote_step(env, pos);
        // Items must be separated by whitespace; text directly after the closing quote is
        // rejected.
        if (!value || (pos < env.size() && !ascii::is_space(env[pos]))) return bogus();
      } else if (pos < env.size() && !ascii::is_space(env[pos])) {
        return bogus();
      }
      if (auto r = add_override(loader, *key, std::move(value)); !r) return r;
    } else {
      return bogus();
    }
    while (pos < env.size() && ascii::is_space(env[pos]))
      ++pos;
  }
  return {};
}

// GIT_CONFIG_COUNT with its GIT_CONFIG_KEY_<i> / GIT_CONFIG_VALUE_<i> pairs.
err::Result<void> counted(Loader& loader, GetEnv env, const char* count_text) {
  char* end = nullptr;
  errno = 0;
  unsigned long count = std::strtoul(count_text, &end, 10);
  // An empty count parses as 0 and adds nothing. A negative or overflowing number comes out of
  // strtoul as a huge value, which the limit below turns away.
  if (*end) return err::fail("Bogus count in GIT_CONFIG_COUNT");
  if (count > static_cast<unsigned long>(INT_MAX))
    return err::fail("Too many entries in GIT_CONFIG_COUNT");
  for (unsigned long i = 0; i < count; ++i) {
    std::string k = "GIT_CONFIG_KEY_" + std::to_string(i);
    std::string v = "GIT_CONFIG_VALUE_" + std::to_string(i);
    const char* key = env(k.c_str());
    if (!key) return err::fail("Missing config key " + k);
    const char* value = env(v.c_str());
    // Each index below the count needs both variables, though the value may be empty.
    if (!value) return err::fail("Missing config value " + v);
    if (auto r = add_override(loader, key, std::string(value)); !r) return r;
  }
  return {};
}

// extensions.worktreeConfig, read from the repository's `config` itself (not its includes).
err::Result<bool> worktree_config(const std::vector<ConfigSection>& sections,
                                  const std::string& path) {
  bool on = false;
  for (const auto& s : sections) {
    // Included files carry their own path as origin, so comparing with `path` leaves their
    // sections out.
    if (s.scope != ConfigScope::Local || s.origin != path || s.name != "extensions" || s.subsection)
      continue;
    for (const auto& e : s.entries) {
      if (e.name != "worktreeconfig") continue;
      auto b = detail::parse_bool(e.value ? e.value->c_str() : nullptr);
      if (!b)
        return err::fail("Bad boolean config value '" + e.value.value_or("") +
                         "' for 'extensions.worktreeconfig'");
      // A later setting overrides an earlier one, and a bad value is an error even if a good one
      // follows.
      on = *b;
    }
  }
  return on;
}

err::Result<void> system_and_global(Loader& loader, GetEnv env) {
  const char* nosystem = env("GIT_CONFIG_NOSYSTEM");
  // An unset variable means that the system file is read; a set one has to parse as a boolean.
  auto skip = nosystem ? detail::parse_bool(nosystem) : std::optional<bool>(false);
  if (!skip)
    return err::fail("Bad boolean environment value '" + std::string(nosystem) +
                     "' for 'GIT_CONFIG_NOSYSTEM'");
  if (!*skip) {
    const char* system = env("GIT_CONFIG_SYSTEM");
    if (auto r = loader.file(system ? system : "/etc/gitconfig", ConfigScope::System, false, false);
        !r)
      return r;
  }
  // When set, this replaces both per-user files below, even if the file it names is missing.
  if (const char* global = env("GIT_CONFIG_GLOBAL"))
    return loader.file(global, ConfigScope::Global, false, true);
  const char* home = env("HOME");
  const char* xdg = env("XDG_CONFIG_HOME");
  std::optional<std::string> xdg_file;
  // An empty XDG_CONFIG_HOME counts as unset and falls back to `.config` under HOME.
  if (xdg && *xdg) {
    xdg_file = std::string(xdg) + "/git/config";
  } else if (home) {
    xdg_file = std::string(home) + "/.config/git/config";
  }
  if (xdg_file) {
    if (auto r = loader.file(*xdg_file, ConfigScope::Global, false, true); !r) return r;
  }
  // Read after the XDG file, so its sections stand later in the list.
  if (home) return loader.file(std::string(home) + "/.gitconfig", ConfigScope::Global, false, true);
  return {};
}

err::Result<void> load_all(Loader& loader, const ConfigRepoPaths* repo, GetEnv env) {
  if (auto r = system_and_global(loader, env); !r) return r;
  if (repo) {
    std::string local = repo->common_dir + "/config";
    if (auto r = loader.file(local, ConfigScope::Local, true, false); !r) return r;
    // Has to follow the loading of `config`, since it searches the sections gathered from there.
    auto worktree = worktree_config(loader.sections(), local);
    if (!worktree) return std::unexpected(std::move(worktree.error()));
    if (*worktree) {
      auto r = loader.file(repo->git_dir + "/config.worktree", ConfigScope::Worktree, true, false);
      if (!r) return r;
    }
  }
  if (const char* count = env("GIT_CONFIG_COUNT")) {
    if (auto r = counted(loader, env, count); !r) return r;
  }
  // Comes last, so these overrides stand behind those from GIT_CONFIG_COUNT.
  if (const char* params = env("GIT_CONFIG_PARAMETERS")) return parameters(loader, params);
  return {};
}

}  // namespace

err::Result<Config> load_config(const ConfigRepoPaths* repo, GetEnv env) {
  Loader loader(repo, env);
  if (auto r = load_all(loader, repo, env); !r) return std::unexpected(std::move(r.error()));
  // The sections are handed over in load order, after every source has succeeded.
  return Config(loader.take());
}

// Reads `path` and its includes without the other sources or overrides; a missing file gives an
// empty list. `repo` serves only the include conditions and may be null.
err::Result<std::vector<ConfigSection>> load_config_file(const std::string& path, ConfigScope scope,
                                                         bool repository_own,
                                                         const ConfigRepoPaths* repo, GetEnv env) {
  Loader loader(repo, env);
  if (auto r = loader.file(path, scope, repository_own, false); !r)
    return std::unexpected(std::move(r.error()));
  return loader.take();
}

}  // namespace git
