// Finding the repository around a directory and opening it: Git's rules for what a repository
// is, the upward search within one device, ownership and trust, and the configuration.
//
// Paths are kept in the generic form (fs/path.hpp): on Windows `C:/…` or `//server/share/…`,
// and the search stops at the drive's or the share's root as it stops at `/` elsewhere.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "config/config_loader.hpp"
#include "config/repository_config.hpp"
#include "config/safe_directory.hpp"
#include "discover.hpp"
#include "fs/fs.hpp"
#include "fs/path.hpp"
#include "git/config.hpp"
#include "git/repository.hpp"
#include "os/env.hpp"
#include "refs/refs.hpp"
#include "text/ascii.hpp"
#include "text/message.hpp"

namespace git {
namespace {

constexpr size_t MAX_GITFILE = size_t(1) << 20;
constexpr size_t MAX_COMMONDIR = 4096;  // PATH_MAX on Linux

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The directory part of an absolute path, cut textually ("/a/b" → "/a", "/a" → "/",
// "C:/a" → "C:/").
std::string parent_of(const std::string& path) {
  const size_t root = fs::root_length(path);
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash < root ? path.substr(0, root) : path.substr(0, slash);
}

std::string_view base_name(const std::string& path) {
  return std::string_view(path).substr(path.rfind('/') + 1);
}

// Removes empty, "." and ".." components from an absolute path, textually; its root stays
// (`/`, `C:/`, `//server/share/`).
std::string normalize(const std::string& path) {
  std::vector<std::string_view> parts;
  std::string root = path.substr(0, fs::root_length(path));
  if (root.size() > 2 && !root.ends_with('/')) root.push_back('/');  // `//server/share`
  std::string_view rest = std::string_view(path).substr(std::min(root.size(), path.size()));
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = root;
  for (auto part : parts) {
    if (!out.ends_with('/')) out.push_back('/');
    out.append(part);
  }
  return out;
}

// A path Git wrote into a file (`.git`, `commondir`): on Windows in the generic form, as Git for
// Windows writes `C:/…` and reads `C:\…` alike.
std::string path_from_file(std::string_view text) {
  return fs::generic_form(text);
}

// A path read from a file, as messages quote it: the path it names relative to `dir`, with at
// most the first line's first bytes of the file's own text (text::excerpt), in single quotes.
text::Message quoted_target(const std::string& dir, std::string_view content) {
  if (fs::is_absolute(fs::generic_form(content)))
    return text::excerpt(content, text::Quotes::Single);
  return text::in_quotes(text::shown(join(dir, "")) + text::excerpt(content), text::Quotes::Single);
}

// Whether the text of a file that is to name one path (after its final line ends) could be
// one: a single line without null bytes. Anything else (a key, the environment, a listing
// behind a symlink) is not quoted in messages: they name the file instead.
bool holds_one_path(std::string_view content) {
  return content.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

// Reads at most `limit` bytes of `path`; nullopt when it cannot be opened or read.
std::optional<std::string> read_prefix(const std::string& path, size_t limit) {
  auto data = fs::read_small_file(path, limit);
  if (!data) return std::nullopt;
  if (data->size() > limit) data->resize(limit);
  return std::move(*data);
}

// HEAD is a symlink into refs/, `ref:` + a name under refs/, or starts with a full object id.
bool valid_head(const std::string& dir) {
  std::string path = join(dir, "HEAD");
  auto st = fs::link_status(path);
  if (!st) return false;
  if (st->kind == fs::Kind::Symlink) {
    auto link = fs::read_link(path, 255);
    return link && link->starts_with("refs/");
  }
  auto text = read_prefix(path, 255);
  if (!text) return false;
  std::string_view s(*text);
  auto target = parse_symref(s.substr(0, s.find('\0')));
  if (target && target->starts_with("refs/")) return true;
  if (s.size() < 40) return false;
  return std::all_of(s.begin(), s.begin() + 40, text::ascii::is_hex_digit);
}

// The common directory of Git directory `dir`: the one its `commondir` file names, else `dir`.
[[nodiscard]] err::Result<std::string> common_dir_of(const std::string& dir) {
  std::string path = join(dir, "commondir");
  if (!fs::status(path)) return dir;
  auto text = read_prefix(path, MAX_COMMONDIR + 1);
  if (!text || text->empty())
    return err::fail("Failed to read " + text::shown(path, text::Quotes::Single));
  if (text->size() > MAX_COMMONDIR)
    return err::fail("Too large a common directory file: " +
                     text::shown(path, text::Quotes::Single));
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
    text->pop_back();
  if (!holds_one_path(*text))
    return err::fail("Invalid common directory file: " + text::shown(path, text::Quotes::Single));
  const std::string named = path_from_file(*text);
  std::string target = fs::is_absolute(named) ? named : join(dir, named);
  auto real = fs::real_path(target);
  if (!real)
    return err::fail("Invalid common directory " + quoted_target(dir, *text) + " named in " +
                     text::shown(path, text::Quotes::Single));
  return *real;
}

// The common directory when `dir` is a Git directory, nullopt when it is none.
[[nodiscard]] err::Result<std::optional<std::string>> git_directory(const std::string& dir) {
  if (!valid_head(dir)) return std::nullopt;
  auto common = common_dir_of(dir);
  if (!common) return std::unexpected(std::move(common.error()));
  if (!fs::is_searchable(join(*common, "objects"))) return std::nullopt;
  if (!fs::is_searchable(join(*common, "refs"))) return std::nullopt;
  return std::optional<std::string>(std::move(*common));
}

struct Found {
  std::string git_dir;
  std::string common_dir;
  std::optional<std::string> work_dir;
  std::vector<std::string> owned;  // the paths whose owners decide the trust
  // The directory the repository was found at: the working tree's top, or the Git directory
  // itself. `safe.directory` names the repository by it.
  std::string top;
  // The Git directory relative to `top` when Git holds it so ("" when Git holds its real path).
  std::string relative_git_dir;
};

using Probe = err::Result<std::optional<Found>>;

// A `.git` file: "gitdir: <path>", the path relative to the file's directory unless absolute.
Probe from_gitfile(const std::string& dir, const std::string& file, const fs::Status& st) {
  if (st.size > MAX_GITFILE)
    return err::fail("Too large to be a .git file: " + text::shown(file, text::Quotes::Single));
  auto text = read_prefix(file, MAX_GITFILE);
  if (!text) return err::fail("Error reading " + text::shown(file, text::Quotes::Single));
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
    text->pop_back();
  if (text->rfind("gitdir: ", 0) != 0 || !holds_one_path(*text))
    return err::fail("Invalid gitfile format: " + text::shown(file, text::Quotes::Single));
  if (text->size() < 9)
    return err::fail("No path in gitfile: " + text::shown(file, text::Quotes::Single));
  const std::string_view named = std::string_view(*text).substr(8);
  std::string target = path_from_file(named);
  if (!fs::is_absolute(target)) target = join(dir, target);
  auto common = git_directory(target);
  if (!common) return std::unexpected(std::move(common.error()));
  auto real = *common ? fs::real_path(target) : std::nullopt;
  if (!real)
    return err::fail("Not a git repository: " + quoted_target(dir, named) + " (named in " +
                     text::shown(file, text::Quotes::Single) + ")");
  // A common directory named by `commondir` is canonical already; otherwise it is the Git
  // directory itself.
  std::string common_dir = **common == target ? *real : std::move(**common);
  return Found{*real, std::move(common_dir), dir, {file, dir, *real}, dir, ""};
}

// `<dir>/.git` as a Git directory or as a `.git` file.
Probe probe_dot_git(const std::string& dir) {
  std::string path = join(dir, ".git");
  auto st = fs::status(path);
  if (!st) return std::nullopt;
  if (st->kind == fs::Kind::Regular) return from_gitfile(dir, path, *st);
  auto common = git_directory(path);
  if (!common) return std::unexpected(std::move(common.error()));
  if (!*common) return std::nullopt;
  return Found{path, std::move(**common), dir, {dir, path}, dir, ".git"};
}

// `dir` itself as a Git directory (a bare repository, or a start directory named `.git`).
Probe probe_itself(const std::string& dir, std::optional<std::string> work_dir, bool is_start) {
  auto common = git_directory(dir);
  if (!common) return std::unexpected(std::move(common.error()));
  if (!*common) return std::nullopt;
  return Found{dir, std::move(**common), std::move(work_dir), {dir}, dir, is_start ? "." : ""};
}

// Tests one directory of the upward search: `.git` inside it, then the directory itself.
Probe probe(const std::string& dir, bool is_start) {
  if (is_start && base_name(dir) == ".git") return probe_itself(dir, parent_of(dir), true);
  auto found = probe_dot_git(dir);
  if (!found || *found) return found;
  return probe_itself(dir, std::nullopt, is_start);
}

[[nodiscard]] err::Result<std::string> absolute_start(const std::string& start) {
  const std::string generic = fs::generic_form(start);
  const size_t root = fs::root_length(generic);
  if (fs::NATIVE == fs::PathStyle::Posix && root > 0) return normalize(generic);
  if (fs::NATIVE == fs::PathStyle::Windows && (root == 3 || root > 3)) return normalize(generic);
  auto cwd = fs::current_directory();
  if (!cwd) return err::fail("Could not obtain the current working directory");
  // Windows: `/a` names a directory on the current directory's drive (or share).
  if (fs::NATIVE == fs::PathStyle::Windows && root == 1)
    return normalize(cwd->substr(0, fs::root_length(*cwd)) + generic.substr(1));
  // Windows: `C:a` is relative to the current directory of drive C: taken as relative to the
  // current directory when that is on drive C, and to the drive's root otherwise.
  if (fs::NATIVE == fs::PathStyle::Windows && root == 2) {
    if (cwd->size() >= 2 && text::ascii::to_lower((*cwd)[0]) == text::ascii::to_lower(generic[0]))
      return normalize(join(*cwd, generic.substr(2)));
    return normalize(generic.substr(0, 2) + "/" + generic.substr(2));
  }
  return normalize(join(*cwd, generic));
}

text::Message not_a_directory(const std::string& path) {
  return "Failed to access a directory, or path is not a directory: " +
         text::shown(path, text::Quotes::Single);
}

// The upward search from `start` (as passed) whose absolute form is `dir`.
[[nodiscard]] err::Result<Found> search(const std::string& start, std::string dir) {
  auto st = fs::status(dir);
  if (!st || st->kind != fs::Kind::Directory) return err::fail(not_a_directory(start));
  const uint64_t device = st->device;
  // Most directories on the way up hold neither `.git` nor `HEAD`, and then nothing of them
  // can make a repository: they are passed over with two checks through one reused buffer.
  std::string entry;
  auto lacks = [&](std::string_view name, bool follow) {
    entry.assign(dir);
    if (entry.back() != '/') entry.push_back('/');
    entry.append(name);
    return !(follow ? fs::status(entry) : fs::link_status(entry));
  };
  for (bool is_start = true;; is_start = false) {
    if (!(lacks(".git", true) && lacks("HEAD", false))) {
      auto found = probe(dir, is_start);
      if (!found) return std::unexpected(std::move(found.error()));
      if (*found) return std::move(**found);
    }
    const size_t root = fs::root_length(dir);
    if (dir.size() <= root)
      return err::fail("Could not find a git repository in " +
                       text::shown(start, text::Quotes::Single) + " or in any of its parents");
    // Up to the parent, textually, in place.
    size_t slash = dir.rfind('/');
    dir.resize(slash < root ? root : slash);
    st = fs::status(dir);
    if (!st || st->kind != fs::Kind::Directory) return err::fail(not_a_directory(dir));
    // Git for Windows gives every file the device 0: its search crosses into mounted volumes
    // and stops only at the root, and so does this one there.
    if (fs::NATIVE == fs::PathStyle::Posix && st->device != device)
      return err::fail("Could not find a git repository in " +
                       text::shown(start, text::Quotes::Single) +
                       " or in any of its parents within device limits below " +
                       text::shown(dir, text::Quotes::Single));
  }
}

}  // namespace

namespace detail {

std::optional<uint32_t> parse_user_id(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  // Decimal digits only (no sign, no blanks), and a value a user id can hold (32 bits on every
  // system Git runs on): anything else would wrap around to some other user's id.
  constexpr uintmax_t MAX_ID = std::numeric_limits<uint32_t>::max() - 1;  // -1 is no user
  uintmax_t id = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    id = id * 10 + static_cast<uintmax_t>(*p - '0');
    if (id > MAX_ID) return std::nullopt;
  }
  return static_cast<uint32_t>(id);
}

err::Result<Trust> ownership_trust(const std::vector<std::string>& paths) {
  // Under sudo, the invoking user's files count as the user's own (POSIX; ignored on Windows).
  const std::optional<uint32_t> sudo_user = parse_user_id(os::process_env("SUDO_UID"));
  Trust trust = Trust::Full;
  for (const auto& path : paths) {
    auto owned = fs::owned_by_current_user(path, sudo_user);
    if (!owned)
      return err::fail("Could not determine trust level for path " +
                       text::shown(path, text::Quotes::Single) + ".");
    if (!*owned) trust = Trust::Reduced;
  }
  return trust;
}

}  // namespace detail

class RepositoryOpener {
 public:
  [[nodiscard]] static err::Result<Repository> open(const std::string& start) {
    auto abs = absolute_start(start);
    if (!abs) return std::unexpected(std::move(abs.error()));
    auto found = search(start, std::move(*abs));
    if (!found) return std::unexpected(std::move(found.error()));
    // Every directory whose configuration is read counts too, as it is in the end: a `.git`
    // symlink of one's own that leads into another user's Git directory, or a worktree whose
    // common directory belongs to another user, must not lend that user's configuration full
    // trust.
    std::vector<std::string> owned = found->owned;
    owned.push_back(fs::real_path(found->git_dir).value_or(found->git_dir));
    if (found->common_dir != found->git_dir)
      owned.push_back(fs::real_path(found->common_dir).value_or(found->common_dir));
    // Each directory is asked for its owner once.
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    auto trust = detail::ownership_trust(owned);
    if (!trust) return std::unexpected(std::move(trust.error()));
    if (*trust == Trust::Reduced) {
      auto safe = detail::declared_safe(found->top);
      if (!safe)
        return std::unexpected(
            std::move(safe.error()).context("Failed to load the git configuration"));
      if (*safe) trust = Trust::Full;
    }
    // Git checks the format before it reads anything else of a repository.
    auto local = read_repository_config(found->common_dir);
    if (!local) return std::unexpected(std::move(local.error()));
    ConfigRepoPaths paths{.git_dir = found->git_dir,
                          .common_dir = found->common_dir,
                          .top = found->top,
                          .relative_git_dir = found->relative_git_dir,
                          .ref_storage = local->format.ref_storage,
                          .object_format = local->format.object_format};
    auto config =
        local->parsed ? load_config(paths, std::move(*local->parsed)) : load_config(&paths);
    if (!config)
      return std::unexpected(
          std::move(config.error()).context("Failed to load the git configuration"));
    Repository repo;
    repo.git_dir_ = std::move(found->git_dir);
    repo.common_dir_ = std::move(found->common_dir);
    repo.work_dir_ = std::move(found->work_dir);
    repo.trust_ = *trust;
    repo.format_ = std::move(local->format);
    repo.config_ = std::move(*config);
    return repo;
  }
};

err::Result<Repository> Repository::discover(const std::string& start) {
  return RepositoryOpener::open(start);
}

}  // namespace git
