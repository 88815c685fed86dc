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

#include "concat.hpp"
#include "config/config_loader.hpp"
#include "config/repository_config.hpp"
#include "config/safe_directory.hpp"
#include "discover.hpp"
#include "fs/directory.hpp"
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
  return detail::concat({dir, dir.empty() || dir.back() != '/' ? "/" : "", name});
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
  std::string root = path.substr(0, fs::root_length(path));
  if (root.size() > 2 && !root.ends_with('/')) root.push_back('/');  // `//server/share`
  std::string out = root;  // the root, then "part/part...": never longer than the path and a '/'
  out.reserve(path.size() + 1);
  std::string_view rest = std::string_view(path).substr(std::min(root.size(), path.size()));
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The last part goes; the root stays.
      if (out.size() > root.size()) out.resize(std::max(out.rfind('/'), root.size()));
      continue;
    }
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
// `whole` receives the file's bytes when it is a regular file read whole here (the reference
// store takes them in place of reading it again).
bool valid_head(const std::string& dir, std::optional<std::string>& whole) {
  std::string path = join(dir, "HEAD");
  // A regular HEAD is opened without following a link and read at once; a link (ELOOP) is
  // looked at first. Whatever else fails to open here would fail to be looked at or read.
  std::optional<std::string> text;
  fs::Status opened;
  if (auto fd = fs::open_read_entry(path, opened)) {
    auto data = fs::read_to_end(fd->get(), 255, static_cast<size_t>(opened.size));
    if (!data) return false;
    if (data->size() > 255) {
      data->resize(255);
    } else {
      whole = *data;  // it ended within the bytes read
    }
    text = std::move(*data);
  } else if (fd.error() != ELOOP) {
    return false;
  } else {
    auto st = fs::link_status(path);
    if (!st) return false;
    if (st->kind == fs::Kind::Symlink) {
      auto link = fs::read_link(path, 255);
      return link && link->starts_with("refs/");
    }
    text = read_prefix(path, 255);
  }
  if (!text) return false;
  std::string_view s(*text);
  auto target = parse_symref(s.substr(0, s.find('\0')));
  if (target && target->starts_with("refs/")) return true;
  if (s.size() < 40) return false;
  return std::all_of(s.begin(), s.begin() + 40, text::ascii::is_hex_digit);
}

// The real path of the absolute `path` whose first `known` bytes name a real directory (at a
// component boundary: the directory the search is at, or one of its ancestors). The components
// after them are looked at one by one: a name that is there and no symbolic link is its own
// real path below a real directory, "." stays and ".." takes a directory one level up. At a
// symbolic link, or anything else (a missing name, a name below a file, a path near PATH_MAX),
// fs::real_path resolves the whole path, so that the answer is always its.
std::optional<std::string> real_path_after(const std::string& path, size_t known) {
  if (path.size() >= PATH_MAX) return fs::real_path(path);
  std::string real = path.substr(0, known);
  bool directory = true;
  for (size_t pos = known; pos < path.size();) {
    size_t slash = std::min(path.find('/', pos), path.size());
    std::string_view part = std::string_view(path).substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    if (!directory) return fs::real_path(path);
    if (part == ".") continue;
    if (part == "..") {
      real = parent_of(real);
      continue;
    }
    if (!real.ends_with('/')) real.push_back('/');
    real.append(part);
    auto st = fs::link_status(real);
    if (!st || st->kind == fs::Kind::Symlink) return fs::real_path(path);
    directory = st->kind == fs::Kind::Directory;
  }
  return real;
}

// The real path of a directory, worked out once, when it is first needed.
class RealPathOnce {
 public:
  // `known`: as for real_path_after; 0 when nothing of `path` is known to be real.
  RealPathOnce(const std::string& path, size_t known) : path_(path), known_(known) {}

  const std::optional<std::string>& get() {
    if (!done_) value_ = known_ > 0 ? real_path_after(path_, known_) : fs::real_path(path_);
    done_ = true;
    return value_;
  }

 private:
  const std::string& path_;
  size_t known_;
  bool done_ = false;
  std::optional<std::string> value_;
};

// How much of the absolute `path` names a real directory, given that `dir` is one (so are its
// ancestors): the length of their longest common leading components.
size_t real_prefix(const std::string& path, const std::string& dir) {
  size_t common = 0;
  for (size_t i = 0; i <= path.size() && i <= dir.size(); ++i) {
    const bool path_ends = i == path.size() || path[i] == '/';
    const bool dir_ends = i == dir.size() || dir[i] == '/';
    if (path_ends && dir_ends) common = std::max<size_t>(i, 1);  // "/" at least
    if (i == path.size() || i == dir.size() || path[i] != dir[i]) break;
  }
  return common;
}

// Whether `named` is a path of ".." components alone ("../.." as `git worktree` writes it).
bool only_parents(std::string_view named) {
  for (size_t pos = 0;; pos += 3) {
    if (named.substr(pos, 2) != "..") return false;
    if (pos + 2 == named.size()) return true;
    if (named[pos + 2] != '/') return false;
  }
}

// The common directory of Git directory `dir`: the one its `commondir` file names, else `dir`.
// `real_dir` gives the real path of `dir`, which the caller needs too.
[[nodiscard]] err::Result<std::string> common_dir_of(const std::string& dir,
                                                     RealPathOnce& real_dir) {
  std::string path = join(dir, "commondir");
  // Read at once. When it cannot be opened, it counts as absent when it cannot be looked at
  // either (a missing name could not be), and as unreadable otherwise.
  std::optional<std::string> text;
  fs::Status opened;
  if (auto fd = fs::open_read(path, opened)) {
    auto data = fs::read_to_end(fd->get(), MAX_COMMONDIR + 1, static_cast<size_t>(opened.size));
    if (data) {
      if (data->size() > MAX_COMMONDIR + 1) data->resize(MAX_COMMONDIR + 1);
      text = std::move(*data);
    }
  } else if (fs::is_missing(fd.error()) || !fs::status(path)) {
    return dir;
  }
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
  // A common directory some levels up (a linked worktree's "../..") is as many levels above the
  // real path of `dir`, which the caller needs too: `dir` is a directory (its HEAD was read),
  // and a ".." after a directory takes the real path one level up, as fs::real_path does it.
  // Near PATH_MAX, where the system's real path may refuse the longer text, it is asked.
  std::optional<std::string> real;
  if (fs::NATIVE == fs::PathStyle::Posix && only_parents(named) && target.size() < PATH_MAX) {
    if (const auto& real_git_dir = real_dir.get()) {
      real = *real_git_dir;
      for (size_t up = (named.size() + 1) / 3; up > 0; --up)
        real = parent_of(*real);
    }
  }
  if (!real) real = fs::real_path(target);
  if (!real)
    return err::fail("Invalid common directory " + quoted_target(dir, *text) + " named in " +
                     text::shown(path, text::Quotes::Single));
  return *real;
}

// The common directory when `dir` is a Git directory, nullopt when it is none. `real_dir` as for
// common_dir_of, `head` as valid_head's `whole`.
[[nodiscard]] err::Result<std::optional<std::string>> git_directory(
    const std::string& dir, RealPathOnce& real_dir, std::optional<std::string>& head) {
  if (!valid_head(dir, head)) return std::nullopt;
  auto common = common_dir_of(dir, real_dir);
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
  // Whether git_dir and common_dir are known to be real paths already (fs::real_path's own
  // results, or paths below a real directory that hold no symbolic link).
  bool git_dir_real = false;
  bool common_dir_real = false;
  // The HEAD file of the Git directory, when it was read whole.
  std::optional<std::string> head = std::nullopt;
};

using Probe = err::Result<std::optional<Found>>;

// A `.git` file: "gitdir: <path>", the path relative to the file's directory unless absolute.
// `real_dir` tells that `dir` is a real path.
Probe from_gitfile(const std::string& dir, const std::string& file, const fs::Status& st,
                   bool real_dir) {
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
  RealPathOnce real_target(target, real_dir ? real_prefix(target, dir) : 0);
  std::optional<std::string> head;
  auto common = git_directory(target, real_target, head);
  if (!common) return std::unexpected(std::move(common.error()));
  auto real = *common ? real_target.get() : std::nullopt;
  if (!real)
    return err::fail("Not a git repository: " + quoted_target(dir, named) + " (named in " +
                     text::shown(file, text::Quotes::Single) + ")");
  // A common directory named by `commondir` is canonical already; otherwise it is the Git
  // directory itself.
  std::string common_dir = **common == target ? *real : std::move(**common);
  Found found{*real, std::move(common_dir), dir, {file, dir, *real}, dir, ""};
  found.git_dir_real = found.common_dir_real = true;
  found.head = std::move(head);
  return found;
}

// Whether a common directory that git_directory found for `git_dir` is a real path: one that a
// `commondir` file names is (common_dir_of resolves it); otherwise it is `git_dir` itself.
bool common_is_real(const std::string& common, const std::string& git_dir, bool git_dir_real) {
  return common != git_dir || git_dir_real;
}

// `<dir>/.git`, whose status (symbolic links followed) is `st`, as a Git directory or as a
// `.git` file; `real_dir` tells that `dir` is a real path.
Probe probe_dot_git(const std::string& dir, bool real_dir, const fs::SysResult<fs::Status>& st) {
  std::string path = join(dir, ".git");
  if (!st) return std::nullopt;
  if (st->kind == fs::Kind::Regular) return from_gitfile(dir, path, *st, real_dir);
  RealPathOnce real(path, real_dir ? dir.size() : 0);
  std::optional<std::string> head;
  auto common = git_directory(path, real, head);
  if (!common) return std::unexpected(std::move(common.error()));
  if (!*common) return std::nullopt;
  Found found{path, std::move(**common), dir, {dir, path}, dir, ".git"};
  found.head = std::move(head);
  // Below a real directory, `.git` is a real path unless it is a symbolic link itself.
  if (real_dir) {
    auto own = fs::link_status(path);
    found.git_dir_real = own && own->kind != fs::Kind::Symlink;
  }
  found.common_dir_real = common_is_real(found.common_dir, path, found.git_dir_real);
  return found;
}

// `dir` itself as a Git directory (a bare repository, or a start directory named `.git`).
Probe probe_itself(const std::string& dir, std::optional<std::string> work_dir, bool is_start,
                   bool real_dir) {
  RealPathOnce real(dir, real_dir ? dir.size() : 0);
  std::optional<std::string> head;
  auto common = git_directory(dir, real, head);
  if (!common) return std::unexpected(std::move(common.error()));
  if (!*common) return std::nullopt;
  Found found{dir, std::move(**common), std::move(work_dir), {dir}, dir, is_start ? "." : ""};
  found.head = std::move(head);
  found.git_dir_real = real_dir;
  found.common_dir_real = common_is_real(found.common_dir, dir, real_dir);
  return found;
}

// Tests one directory of the upward search: `.git` inside it (whose status is `dot_git`), then
// the directory itself. `real_dir` tells that `dir` is a real path.
Probe probe(const std::string& dir, bool is_start, bool real_dir,
            const fs::SysResult<fs::Status>& dot_git) {
  if (is_start && base_name(dir) == ".git")
    return probe_itself(dir, parent_of(dir), true, real_dir);
  auto found = probe_dot_git(dir, real_dir, dot_git);
  if (!found || *found) return found;
  return probe_itself(dir, std::nullopt, is_start, real_dir);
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

// Whether the absolute form of `start` is a real path: on POSIX the current directory, which
// the system gives without symbolic links, "." or ".." components (Windows gives it as it was
// entered).
bool starts_at_real_path(const std::string& start) {
  if (fs::NATIVE != fs::PathStyle::Posix) return false;
  for (size_t pos = 0; pos <= start.size();) {
    size_t slash = std::min(start.find('/', pos), start.size());
    std::string_view part = std::string_view(start).substr(pos, slash - pos);
    if (pos == 0 && part.empty() && !start.empty()) return false;  // an absolute path
    if (!part.empty() && part != ".") return false;
    pos = slash + 1;
  }
  return true;
}

text::Message not_a_directory(const std::string& path) {
  return "Failed to access a directory, or path is not a directory: " +
         text::shown(path, text::Quotes::Single);
}

// The lookups of the upward search: the status of a directory on the way up and of a name in
// it. Through its whole path, a lookup walks every component again, and at 60 levels that walk
// costs about three times the system call itself; so below a depth of MIN_DEPTH components the
// search holds a directory up to STEP levels above open and looks the names up below it, a
// few components each (POSIX; Windows looks every name up through its path anyway). The
// results are those of the whole path, failures included: the directory held was opened
// through the same path, symbolic links and permissions on the way checked then, and the walk
// below it is that of the rest of the path; a path the system would refuse as too long is
// refused here too. When the directory cannot be opened, names are looked up through their
// paths as before.
class UpwardLookups {
 public:
  // The status of `name` in `dir` ("" for `dir` itself); `dir` is the search's start or one of
  // its ancestors, in the textual form the search walks.
  fs::SysResult<fs::Status> status(const std::string& dir, std::string_view name, bool follow) {
    if (const fs::Directory* held = holding(dir)) {
      // The system refuses a path of PATH_MAX bytes or more, its NUL counted.
      const size_t whole = dir.size() + (name.empty() ? 0 : 1 + name.size());
      if (whole >= PATH_MAX) return std::unexpected(ENAMETOOLONG);
      // The part below the held directory, kept while the search stays at `dir`.
      if (dir.size() != relative_for_) {
        relative_.assign(dir, std::min(dir.size(), held_length_ + (held_length_ > 1)));
        if (!relative_.empty()) relative_.push_back('/');
        relative_for_ = dir.size();
        below_ = relative_.size();
      }
      relative_.resize(below_);
      if (below_ > 0) relative_[below_ - 1] = '/';
      if (name.empty() && below_ > 0) relative_.resize(below_ - 1);  // the directory itself
      relative_.append(name);
      return held->status(relative_, follow);
    }
    path_.assign(dir);
    if (!name.empty()) {
      if (path_.back() != '/') path_.push_back('/');
      path_.append(name);
    }
    return follow ? fs::status(path_) : fs::link_status(path_);
  }

 private:
  static constexpr size_t MIN_DEPTH = 12;
  static constexpr size_t STEP = 8;

  // The directory held for lookups in `dir`, opened when none is held at or above it within
  // STEP levels; nullptr when names in `dir` are looked up through their paths.
  const fs::Directory* holding(const std::string& dir) {
    if (fs::NATIVE != fs::PathStyle::Posix || given_up_) return nullptr;
    if (held_ && dir.size() >= held_length_) return &*held_;  // the search only goes up
    held_.reset();
    relative_for_ = SIZE_MAX;
    // Components of `dir` ("/a/b" has 2); the directory STEP levels up is held.
    const size_t depth = static_cast<size_t>(std::count(dir.begin(), dir.end(), '/'));
    if (depth < MIN_DEPTH) return nullptr;
    size_t end = dir.size();
    for (size_t up = 0; up < STEP; ++up)
      end = dir.rfind('/', end - 1);
    auto opened = fs::Directory::open(dir.substr(0, end));
    if (!opened) {
      given_up_ = true;
      return nullptr;
    }
    held_ = std::move(*opened);
    held_length_ = end;
    return &*held_;
  }

  std::optional<fs::Directory> held_;
  size_t held_length_ = 0;  // the length of the held directory's path, a prefix of every `dir`
  bool given_up_ = false;
  std::string relative_, path_;     // reused buffers
  size_t relative_for_ = SIZE_MAX;  // the length of the `dir` relative_ starts with
  size_t below_ = 0;                // the length of that start, '/' included
};

// The upward search from `start` (as passed) whose absolute form is `dir`; `real` tells that
// `dir` is a real path (so are its parents then).
[[nodiscard]] err::Result<Found> search(const std::string& start, std::string dir, bool real) {
  UpwardLookups lookups;
  auto st = lookups.status(dir, "", true);
  if (!st || st->kind != fs::Kind::Directory) return err::fail(not_a_directory(start));
  const uint64_t device = st->device;
  // Most directories on the way up hold neither `.git` nor `HEAD`, and then nothing of them
  // can make a repository: they are passed over with these two checks.
  for (bool is_start = true;; is_start = false) {
    auto dot_git = lookups.status(dir, ".git", true);
    if (dot_git || lookups.status(dir, "HEAD", false)) {
      auto found = probe(dir, is_start, real, dot_git);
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
    st = lookups.status(dir, "", true);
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
    auto found = search(start, std::move(*abs), starts_at_real_path(start));
    if (!found) return std::unexpected(std::move(found.error()));
    // Every directory whose configuration is read counts too, as it is in the end: a `.git`
    // symlink of one's own that leads into another user's Git directory, or a worktree whose
    // common directory belongs to another user, must not lend that user's configuration full
    // trust. A path known to be real already is its own real path.
    std::vector<std::string> owned = found->owned;
    owned.push_back(found->git_dir_real ? found->git_dir
                                        : fs::real_path(found->git_dir).value_or(found->git_dir));
    if (found->common_dir != found->git_dir)
      owned.push_back(found->common_dir_real
                          ? found->common_dir
                          : fs::real_path(found->common_dir).value_or(found->common_dir));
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
    repo.head_ = std::move(found->head);
    return repo;
  }
};

err::Result<Repository> Repository::discover(const std::string& start) {
  return RepositoryOpener::open(start);
}

}  // namespace git
