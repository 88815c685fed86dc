// Reading configuration files and following their `include` and `includeIf` directives.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/config_loader.hpp"
#include "config/config_parse.hpp"
#include "config/wildmatch.hpp"
#include "fs/fs.hpp"
#include "os/user_home.hpp"
#include "refs/head.hpp"
#include "refs/refs.hpp"
#include "text/ascii.hpp"
#include "text/message.hpp"
#include "text/text.hpp"

namespace git::detail {
namespace {

constexpr int MAX_INCLUDE_DEPTH = 10;
constexpr size_t MAX_CONFIG_FILE = size_t(64) << 20;
// What one load may read in all, includes counted: includes can fan out (each file including
// many others, several levels deep) into millions of reads of the same few files. Real setups
// with a thousand included files stay well inside.
constexpr size_t MAX_CONFIG_FILES = 10000;
constexpr size_t MAX_CONFIG_BYTES = size_t(64) << 20;

// The file's bytes; nullopt when it does not exist. A directory reads as an empty file, as it
// does for Git. `eacces_ok` makes an unreadable file count as missing.
[[nodiscard]] err::Result<std::optional<std::string>> read_config_file(const std::string& path,
                                                                       bool eacces_ok) {
  struct stat st {};
  auto fd = fs::open_read(path, st);
  if (!fd) {
    int e = fd.error();
    if (fs::is_missing(e) || (eacces_ok && e == EACCES)) return std::nullopt;
    if (e == EISDIR) return std::string();
    return err::fail("Could not read config file '" + text::shown(path) + "': " + fs::describe(e));
  }
  auto bytes = fs::read_to_end(fd->get(), MAX_CONFIG_FILE, static_cast<size_t>(st.st_size));
  if (!bytes)
    return err::fail("Could not read config file '" + text::shown(path) +
                     "': " + fs::describe(bytes.error()));
  if (bytes->size() > MAX_CONFIG_FILE)
    return err::fail("Config file too large: '" + text::shown(path) + "'");
  return std::move(*bytes);
}

std::string realpath_or(const std::string& path, const std::string& fallback) {
  return fs::real_path(path).value_or(fallback);
}

// A pattern ending in `/` matches everything below that directory.
void add_trailing_starstar(std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '/') pattern += "**";
}

}  // namespace

// Reads one file for the configuration, within what a load may read in all.
err::Result<std::optional<std::string>> Loader::read(const std::string& path, bool eacces_ok) {
  auto text = read_config_file(path, eacces_ok);
  if (!text || !*text) return text;
  if (auto r = count(path, (*text)->size()); !r) return std::unexpected(std::move(r.error()));
  return text;
}

err::Result<void> Loader::count(const std::string& path, size_t bytes) {
  if (files_read_ == MAX_CONFIG_FILES)
    return err::fail(text::Message("Refusing to read more than ") + MAX_CONFIG_FILES +
                     " configuration files (includes counted) at '" + text::shown(path) + "'");
  ++files_read_;
  bytes_read_ += bytes;
  if (bytes_read_ > MAX_CONFIG_BYTES)
    return err::fail(text::Message("Refusing to read more than ") + MAX_CONFIG_BYTES +
                     " bytes of configuration (includes counted) at '" + text::shown(path) + "'");
  return {};
}

err::Result<void> Loader::file(const std::string& path, ConfigScope scope, bool own,
                               bool eacces_ok) {
  auto text = read(path, eacces_ok);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return {};
  return add_text(**text, Origin{path, true, scope, own});
}

err::Result<void> Loader::parsed(const std::string& path, ParsedConfig&& parsed, ConfigScope scope,
                                 bool own) {
  if (auto r = count(path, parsed.bytes); !r) return r;
  return add_parsed(std::move(parsed), Origin{path, true, scope, own});
}

err::Result<void> Loader::add_text(const std::string& text, const Origin& origin) {
  auto parsed = parse_config_lines(text, origin.label, origin.scope, origin.own);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return add_parsed(std::move(*parsed), origin);
}

err::Result<void> Loader::add_parsed(ParsedConfig&& parsed, const Origin& origin) {
  // Room for the whole file at once (still growing geometrically over many small files): a
  // large file then moves its sections once instead of through every doubling.
  const size_t n = parsed.sections.size();
  if (out_.capacity() < out_.size() + n)
    out_.reserve(std::max(out_.size() + n, 2 * out_.capacity()));
  for (size_t i = 0; i < parsed.sections.size(); ++i) {
    if (auto r = section(std::move(parsed.sections[i]), parsed.lines_of(i), origin); !r) return r;
  }
  return {};
}

err::Result<void> Loader::section(ConfigSection s, std::span<const int> lines,
                                  const Origin& origin) {
  // Only `include` and `includeIf` sections hold directives; every other one goes in whole.
  if (s.name != "include" && s.name != "includeif") {
    out_.push_back(std::move(s));
    return {};
  }
  std::vector<ConfigEntry> entries = std::move(s.entries);
  s.entries.clear();
  ConfigSection current = s;
  bool split = false;
  for (size_t j = 0; j < entries.size(); ++j) {
    current.entries.push_back(std::move(entries[j]));
    auto target = include_target(s, current.entries.back(), origin);
    if (!target) {
      if (!origin.is_file) return std::unexpected(std::move(target.error()));
      int line = j < lines.size() ? lines[j] : 0;
      return std::unexpected(std::move(target.error())
                                 .context(text::Message("bad config line ") + line + " in file " +
                                          text::shown(origin.label)));
    }
    if (!*target) continue;
    out_.push_back(std::move(current));
    current = s;
    split = true;
    if (auto r = include(**target, origin); !r) return r;
  }
  if (!split || !current.entries.empty()) out_.push_back(std::move(current));
  return {};
}

// The file an entry asks to include, nullopt when it is no include directive or its condition
// does not hold.
err::Result<std::optional<std::string>> Loader::include_target(const ConfigSection& s,
                                                               const ConfigEntry& e,
                                                               const Origin& origin) {
  if (e.name != "path") return std::nullopt;
  bool plain = s.name == "include" && !s.subsection;
  bool conditional = s.name == "includeif" && s.subsection && condition(*s.subsection, origin);
  if (!plain && !conditional) return std::nullopt;
  if (!e.value) return err::fail("Missing value for 'include.path'");
  auto expanded = interpolate_path(*e.value, false, env_);
  if (!expanded)
    return err::fail("Could not expand include path '" + text::excerpt(*e.value) + "'");
  if (!expanded->empty() && expanded->front() == '/') return expanded;
  if (!origin.is_file) return err::fail("Relative config includes must come from files");
  size_t slash = origin.label.rfind('/');
  if (slash == std::string::npos) return expanded;
  return origin.label.substr(0, slash + 1) + *expanded;
}

// The included file is opened directly: a missing one is skipped, any other failure to open or
// read it is an error.
err::Result<void> Loader::include(const std::string& path, const Origin& from) {
  auto text = read(path, false);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return {};
  if (++depth_ > MAX_INCLUDE_DEPTH)
    return err::fail(text::Message("Exceeded maximum include depth (") + MAX_INCLUDE_DEPTH +
                     ") while including '" + text::shown(path) + "' from '" +
                     text::shown(from.label) + "'; this might be due to circular includes");
  auto r = add_text(**text, Origin{path, true, from.scope, from.own});
  --depth_;
  return r;
}

std::optional<std::string> interpolate_path(const std::string& path, bool real_home, GetEnv env) {
  if (path.rfind("%(prefix)/", 0) == 0) return "/usr/" + path.substr(10);
  if (path.empty() || path[0] != '~') return path;
  size_t slash = std::min(path.find('/'), path.size());
  std::string rest = path.substr(slash);
  if (slash == 1) {
    const char* home = env("HOME");
    if (!home) return std::nullopt;
    return (real_home ? realpath_or(home, home) : std::string(home)) + rest;
  }
  std::string user = path.substr(1, slash - 1);
  auto home = os::user_home(user);
  if (!home) return std::nullopt;
  return *home + rest;
}

bool Loader::condition(std::string_view cond, const Origin& origin) {
  if (cond.rfind("gitdir:", 0) == 0) return by_gitdir(cond.substr(7), origin, false);
  if (cond.rfind("gitdir/i:", 0) == 0) return by_gitdir(cond.substr(9), origin, true);
  if (cond.rfind("onbranch:", 0) == 0) return by_branch(cond.substr(9));
  return false;  // unknown conditions never hold
}

bool Loader::by_gitdir(std::string_view cond, const Origin& origin, bool icase) {
  if (!repo_) return false;
  std::string pattern(cond);
  if (auto expanded = interpolate_path(pattern, true, env_)) pattern = *expanded;
  size_t prefix = 0;
  if (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') {
    // Relative to the directory of the including file; that part matches literally.
    if (!origin.is_file) return false;
    std::string real = realpath_or(origin.label, origin.label);
    size_t slash = real.rfind('/');
    if (slash == std::string::npos) return false;
    pattern.replace(0, 1, real.substr(0, slash));
    prefix = slash + 1;
  } else if (pattern.empty() || pattern[0] != '/') {
    pattern.insert(0, "**/");
  }
  add_trailing_starstar(pattern);
  auto try_text = [&](const std::string& text) {
    if (text.size() < prefix) return false;
    std::string_view head(pattern.data(), prefix), text_head(text.data(), prefix);
    if (icase ? !ascii_iequals(head, text_head) : head != text_head) return false;
    return wildmatch(std::string_view(pattern).substr(prefix),
                     std::string_view(text).substr(prefix), icase);
  };
  // Git tries the real path first, then the path as it holds it, made absolute.
  if (try_text(realpath_or(repo_->git_dir, repo_->git_dir))) return true;
  return !repo_->relative_git_dir.empty() && try_text(git_dir_through_pwd());
}

// The Git directory as Git makes its relative path absolute: from PWD when PWD names the same
// directory as the one Git works in (so a top directory reached through a symbolic link keeps
// the link's path), else from the real path of that directory.
std::string Loader::git_dir_through_pwd() const {
  std::string dir = realpath_or(repo_->top, repo_->top);
  const char* pwd = env_("PWD");
  if (pwd && dir != pwd) {
    auto here = fs::status(dir);
    auto there = fs::status(pwd);
    if (here && there && (here->st_dev || here->st_ino) && here->st_dev == there->st_dev &&
        here->st_ino == there->st_ino)
      dir = pwd;
  }
  if (!dir.ends_with('/')) dir += '/';
  return dir + repo_->relative_git_dir;
}

bool Loader::by_branch(std::string_view cond) {
  if (!repo_) return false;
  if (!branch_read_) {
    branch_ = read_head_branch();
    branch_read_ = true;
  }
  if (!branch_) return false;
  std::string pattern(cond);
  add_trailing_starstar(pattern);
  return wildmatch(pattern, *branch_, false);
}

// The branch HEAD leads to through symbolic refs in the repository's reference store (in a
// reftable repository the HEAD file is only a stub); nullopt when detached, unreadable, or
// on a ref outside refs/heads/.
std::optional<std::string> Loader::read_head_branch() const {
  auto refs = open_ref_store(repo_->git_dir, repo_->common_dir, repo_->ref_storage);
  if (!refs) return std::nullopt;
  bool ids_readable = !repo_->object_format || *repo_->object_format == "sha1";
  auto ref = head_branch_ref(**refs, ids_readable);
  if (!ref || !ref->starts_with("refs/heads/")) return std::nullopt;
  return ref->substr(11);
}

}  // namespace git::detail
