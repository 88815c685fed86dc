// Reading configuration files and following their `include` and `includeIf` directives.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/config_loader.hpp"
#include "config/config_locations.hpp"
#include "config/config_parse.hpp"
#include "config/wildmatch.hpp"
#include "fs/fs.hpp"
#include "fs/path.hpp"
#include "os/user_home.hpp"
#include "refs/head.hpp"
#include "refs/refs.hpp"
#include "text/ascii.hpp"
#include "text/message.hpp"
#include "text/text.hpp"

namespace git::detail {
namespace {

// Git's own limit, and message, on nested includes.
constexpr int MAX_INCLUDE_DEPTH = 10;

// The file's bytes; nullopt when it does not exist. A directory reads as an empty file, as it
// does for Git. `eacces_ok` makes an unreadable file count as missing.
[[nodiscard]] err::Result<std::optional<std::string>> read_config_file(const std::string& path,
                                                                       bool eacces_ok) {
  fs::Status st;
  auto fd = fs::open_read(path, st);
  if (!fd) {
    int e = fd.error();
    if (fs::is_missing(e) || (eacces_ok && e == EACCES)) return std::nullopt;
    if (e == EISDIR) return std::string();
    return err::fail("Could not read config file " + text::shown(path, text::Quotes::Single) +
                     ": " + fs::describe(e));
  }
  auto bytes = fs::read_to_end(fd->get(), MAX_CONFIG_FILE, static_cast<size_t>(st.size));
  if (!bytes)
    return err::fail("Could not read config file " + text::shown(path, text::Quotes::Single) +
                     ": " + fs::describe(bytes.error()));
  if (bytes->size() > MAX_CONFIG_FILE)
    return err::fail("Config file too large: " + text::shown(path, text::Quotes::Single));
  return std::move(*bytes);
}

std::string realpath_or(const std::string& path, const std::string& fallback) {
  return fs::real_path(path).value_or(fallback);
}

// A pattern ending in `/` matches everything below that directory.
// A pattern that ends in a separator matches everything below (on Windows `\` ends one too, as
// Git for Windows takes it, though the `\` still escapes in the match).
void add_trailing_starstar(std::string& pattern) {
  if (!pattern.empty() && fs::is_separator(pattern.back())) pattern += "**";
}

}  // namespace

err::Result<std::optional<ParsedConfig>> Loader::read(const std::string& path, bool eacces_ok) {
  auto text = read_config_file(path, eacces_ok);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::nullopt;
  if (auto r = count((*text)->size()); !r) return std::unexpected(std::move(r.error()));
  auto parsed = parse_config_lines(**text, path, ConfigScope::Local, false);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(*parsed);
}

err::Result<void> Loader::count(size_t bytes) {
  if (auto r = files_.charge(); !r) return r;
  return bytes_.charge(bytes);
}

err::Result<void> Loader::file(const std::string& path, ConfigScope scope, bool own,
                               bool eacces_ok) {
  auto parsed = read(path, eacces_ok);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!*parsed) return {};
  return add_parsed(std::move(**parsed), Origin{path, true, scope, own});
}

err::Result<void> Loader::parsed(const std::string& path, ParsedConfig&& parsed, ConfigScope scope,
                                 bool own) {
  if (auto r = count(parsed.bytes); !r) return r;
  return add_parsed(std::move(parsed), Origin{path, true, scope, own});
}

err::Result<void> Loader::add_parsed(ParsedConfig&& parsed, Origin origin) {
  origin.source = out_.add_source(origin.label, origin.scope, origin.own);
  // Room for the whole file at once; its own storage is released on return.
  out_.reserve_more(parsed.sections.stored_bytes());
  const ConfigSections& in = parsed.sections;
  // Runs of sections without directives go in as they are stored.
  auto run = in.begin();
  for (auto it = in.begin(); it != in.end(); ++it) {
    ConfigSectionView s = *it;
    if (s.name != "include" && s.name != "includeif") continue;
    out_.use_source(origin.source);
    out_.append(run, it);
    if (auto r = directives(s, origin); !r) return r;
    run = it;
    ++run;
  }
  out_.use_source(origin.source);
  out_.append(run, in.end());
  return {};
}

err::Result<void> Loader::override_entry(std::string_view section,
                                         std::optional<std::string_view> subsection,
                                         std::string_view name,
                                         std::optional<std::string_view> value,
                                         const Origin& origin) {
  if (!overrides_source_)
    overrides_source_ = out_.add_source(origin.label, origin.scope, origin.own);
  out_.use_source(*overrides_source_);
  out_.add_section(section, subsection);
  out_.add_entry(name, value);
  if (section != "include" && section != "includeif") return {};
  Origin here = origin;
  here.source = *overrides_source_;
  auto target = include_target(section, subsection, name, value, here);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!*target) return {};
  auto included = include(**target, here);
  if (!included) return std::unexpected(std::move(included.error()));
  return {};
}

err::Result<void> Loader::directives(const ConfigSectionView& s, const Origin& origin) {
  bool header = false;  // whether the section's header stands before the next entry
  for (const ConfigEntryView& e : s.entries) {
    if (!header) {
      out_.use_source(origin.source);
      out_.add_section(s.name, s.subsection);
      header = true;
    }
    out_.add_entry(e.name, e.value);
    auto target = include_target(s.name, s.subsection, e.name, e.value, origin);
    if (!target) {
      if (!origin.is_file) return std::unexpected(std::move(target.error()));
      return std::unexpected(std::move(target.error())
                                 .context(text::Message("bad config line ") + e.line + " in file " +
                                          text::shown(origin.label)));
    }
    if (!*target) continue;
    auto included = include(**target, origin);
    if (!included) return std::unexpected(std::move(included.error()));
    // The entries after the directive go in a section of their own, after the included ones.
    if (*included) header = false;
  }
  // An empty section is kept as it was read.
  if (!header && s.entries.empty()) {
    out_.use_source(origin.source);
    out_.add_section(s.name, s.subsection);
  }
  return {};
}

err::Result<std::optional<std::string>> Loader::include_target(
    std::string_view section, const std::optional<std::string_view>& subsection,
    std::string_view name, const std::optional<std::string_view>& value, const Origin& origin) {
  if (name != "path") return std::nullopt;
  bool plain = section == "include" && !subsection;
  bool conditional = false;
  if (section == "includeif" && subsection) {
    auto holds = condition(*subsection, origin);
    if (!holds) return std::unexpected(std::move(holds.error()));
    conditional = *holds;
  }
  if (!plain && !conditional) return std::nullopt;
  if (!value) return err::fail("Missing value for 'include.path'");
  auto expanded = interpolate_path(std::string(*value), false, env_);
  if (!expanded)
    return err::fail("Could not expand include path " +
                     text::excerpt(*value, text::Quotes::Single));
  if (!expanded->empty() && expanded->front() == '/') return expanded;
  if (!origin.is_file) return err::fail("Relative config includes must come from files");
  size_t slash = origin.label.rfind('/');
  if (slash == std::string::npos) return expanded;
  return origin.label.substr(0, slash + 1) + *expanded;
}

// The included file is opened directly: a missing one is skipped, any other failure to open or
// read it is an error.
err::Result<bool> Loader::include(const std::string& path, const Origin& from) {
  auto parsed = read(path, false);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!*parsed) return false;
  if (++depth_ > MAX_INCLUDE_DEPTH)
    return err::fail(text::Message("Exceeded maximum include depth (") + MAX_INCLUDE_DEPTH +
                     ") while including " + text::shown(path, text::Quotes::Single) + " from " +
                     text::shown(from.label, text::Quotes::Single) +
                     "; this might be due to circular includes");
  auto r = add_parsed(std::move(**parsed), Origin{path, true, from.scope, from.own});
  --depth_;
  if (!r) return std::unexpected(std::move(r.error()));
  return true;
}

std::optional<std::string> interpolate_path(const std::string& path, bool real_home, GetEnv env) {
  if (path.rfind("%(prefix)/", 0) == 0) {
    auto prefix = install_prefix(env);
    if (!prefix) return std::nullopt;
    return *prefix + "/" + path.substr(10);
  }
  if (path.empty() || path[0] != '~') return path;
  size_t slash = std::min(path.find('/'), path.size());
  std::string rest = path.substr(slash);
  if (slash == 1) {
    auto home = home_directory(env);
    if (!home) return std::nullopt;
    return (real_home ? realpath_or(*home, *home) : *home) + rest;
  }
  std::string user = path.substr(1, slash - 1);
  auto home = os::user_home(user);
  if (!home) return std::nullopt;
  return *home + rest;
}

err::Result<bool> Loader::condition(std::string_view cond, const Origin& origin) {
  if (cond.rfind("gitdir:", 0) == 0) return by_gitdir(cond.substr(7), origin, false);
  if (cond.rfind("gitdir/i:", 0) == 0) return by_gitdir(cond.substr(9), origin, true);
  if (cond.rfind("onbranch:", 0) == 0) return by_branch(cond.substr(9));
  return false;  // unknown conditions never hold
}

err::Result<bool> Loader::match(std::string_view pattern, std::string_view text, bool icase) {
  if (pattern.size() > INCLUDE_PATTERN.limit)
    return std::unexpected(err::Budget(INCLUDE_PATTERN).exceeded());
  auto matched = wildmatch(pattern, text, icase, &match_work_);
  if (!matched) return std::unexpected(match_work_.exceeded());
  return *matched;
}

err::Result<bool> Loader::by_gitdir(std::string_view cond, const Origin& origin, bool icase) {
  if (!repo_) return false;
  std::string pattern(cond);
  if (auto expanded = interpolate_path(pattern, true, env_)) pattern = *expanded;
  size_t prefix = 0;
  if (pattern.size() >= 2 && pattern[0] == '.' && fs::is_separator(pattern[1])) {
    // Relative to the directory of the including file; that part matches literally.
    if (!origin.is_file) return false;
    std::string real = realpath_or(origin.label, origin.label);
    size_t slash = real.rfind('/');
    if (slash == std::string::npos) return false;
    pattern.replace(0, 1, real.substr(0, slash));
    prefix = slash + 1;
  } else if (!fs::is_absolute(pattern)) {
    // On Windows a pattern that starts with a drive (`C:/…`) is absolute too, as Git for
    // Windows takes it; a `\` stays wildmatch's escape there as well, as in Git.
    pattern.insert(0, "**/");
  }
  add_trailing_starstar(pattern);
  auto try_text = [&](const std::string& text) -> err::Result<bool> {
    if (text.size() < prefix) return false;
    std::string_view head(pattern.data(), prefix), text_head(text.data(), prefix);
    if (icase ? !ascii_iequals(head, text_head) : head != text_head) return false;
    return match(std::string_view(pattern).substr(prefix), std::string_view(text).substr(prefix),
                 icase);
  };
  // Git tries the real path first, then the path as it holds it, made absolute.
  auto real = try_text(real_git_dir());
  if (!real || *real) return real;
  const auto& through_pwd = git_dir_through_pwd();
  if (!through_pwd || *through_pwd == real_git_dir()) return false;
  return try_text(*through_pwd);
}

const std::string& Loader::real_git_dir() {
  if (!real_git_dir_) real_git_dir_ = realpath_or(repo_->git_dir, repo_->git_dir);
  return *real_git_dir_;
}

// The Git directory as Git makes its relative path absolute: from PWD when PWD names the same
// directory as the one Git works in (so a top directory reached through a symbolic link keeps
// the link's path), else from the real path of that directory. None when Git holds the real
// path.
const std::optional<std::string>& Loader::git_dir_through_pwd() {
  if (git_dir_through_pwd_) return *git_dir_through_pwd_;
  git_dir_through_pwd_.emplace();
  if (repo_->relative_git_dir.empty()) return *git_dir_through_pwd_;
  std::string dir = realpath_or(repo_->top, repo_->top);
  const char* pwd = env_("PWD");
  if (pwd && dir != pwd) {
    auto here = fs::status(dir);
    auto there = fs::status(pwd);
    if (here && there && (here->device || here->file_id) && here->device == there->device &&
        here->file_id == there->file_id)
      dir = pwd;
  }
  if (!dir.ends_with('/')) dir += '/';
  *git_dir_through_pwd_ = dir + repo_->relative_git_dir;
  return *git_dir_through_pwd_;
}

err::Result<bool> Loader::by_branch(std::string_view cond) {
  if (!repo_) return false;
  if (!branch_read_) {
    branch_ = read_head_branch();
    branch_read_ = true;
  }
  if (!branch_) return false;
  std::string pattern(cond);
  add_trailing_starstar(pattern);
  return match(pattern, *branch_, false);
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
