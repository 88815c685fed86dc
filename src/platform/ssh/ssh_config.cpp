#include "ssh/ssh_config.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "error/budget.hpp"
#include "fs/fs.hpp"
#include "os/user_home.hpp"
#include "text/ascii.hpp"
#include "text/text.hpp"

namespace ssh {
namespace {

// ssh's own limit on nested Includes: deeper, ssh refuses the configuration.
constexpr int MAX_INCLUDE_DEPTH = 16;
constexpr std::string_view WHITESPACE = " \t\r\n";

size_t skip_whitespace(const std::string& s, size_t pos) {
  while (pos < s.size() && WHITESPACE.find(s[pos]) != std::string_view::npos)
    ++pos;
  return pos;
}

// ssh's keyword cut: the text at `pos` up to white space, a double quote (the quoted part joins
// the token) or one '='; then the separator and the white space (and one '=') after it are
// skipped. nullopt when a quote is not closed; `pos` becomes npos at the end of the text.
std::optional<std::string> next_delimited(std::string& buf, size_t& pos) {
  if (pos == std::string::npos) return std::nullopt;
  size_t start = pos;
  size_t cut = buf.find_first_of(" \t\r\n\"=", pos);
  if (cut == std::string::npos) {
    pos = std::string::npos;
    return buf.substr(start);
  }
  if (buf[cut] == '"') {
    buf.erase(cut, 1);
    size_t close = buf.find('"', cut);
    if (close == std::string::npos) {
      pos = std::string::npos;
      return std::nullopt;
    }
    pos = skip_whitespace(buf, close + 1);
    return buf.substr(start, close - start);
  }
  bool equals = buf[cut] == '=';
  std::string token = buf.substr(start, cut - start);
  pos = skip_whitespace(buf, cut + 1);
  if (!equals && pos < buf.size() && buf[pos] == '=') pos = skip_whitespace(buf, pos + 1);
  return token;
}

// ssh's argument split: words separated by spaces and tabs, '"' and '\'' quoting, backslash
// escaping a quote, a backslash or (outside quotes) a space; '#' at a word's start ends the line.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> split_args(std::string_view s) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
      continue;
    }
    if (s[i] == '#') break;
    std::string arg;
    char quote = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '\\' && i + 1 < s.size()) {
        char n = s[i + 1];
        if (n == '\'' || n == '"' || n == '\\' || (quote == 0 && n == ' ')) ++i;
        arg += s[i];
      } else if (quote == 0 && (c == ' ' || c == '\t')) {
        break;
      } else if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (quote != 0 && c == quote) {
        quote = 0;
      } else {
        arg += c;
      }
    }
    if (quote != 0) return std::unexpected(std::string("invalid quotes"));
    args.push_back(std::move(arg));
  }
  return args;
}

// ssh's pattern match: '*' any run of characters, '?' any one character, case-sensitive.
// Each step is counted against `work`: nullopt, unfinished, once it would be passed.
std::optional<bool> match_pattern(std::string_view text, std::string_view pattern,
                                  err::Budget& work) {
  size_t t = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (!work.spend()) return std::nullopt;
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// HostName's tokens: "%h" the host as given, "%%" a '%'; any other token is refused (nullopt),
// and a result longer than HOST_NAME stops the expansion (`stopped` set).
std::optional<std::string> expand_tokens(std::string_view value, std::string_view host,
                                         std::optional<text::Message>& stopped) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (out.size() > HOST_NAME.limit) break;
    if (value[i] != '%') {
      out += value[i];
    } else if (i + 1 < value.size() && value[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 1 < value.size() && value[i + 1] == 'h') {
      out += host;
      ++i;
    } else {
      return std::nullopt;
    }
  }
  if (out.size() > HOST_NAME.limit) {
    stopped = err::Budget::reached(HOST_NAME);
    return std::nullopt;
  }
  return out;
}

// Whether a component of a glob pattern holds a character glob(3) gives a meaning to.
bool has_glob_magic(std::string_view component) {
  for (size_t i = 0; i < component.size(); ++i) {
    if (component[i] == '\\') {
      ++i;
    } else if (component[i] == '*' || component[i] == '?' || component[i] == '[') {
      return true;
    }
  }
  return false;
}

// A component without magic, its backslashes removed.
std::string unescape(std::string_view component) {
  std::string out;
  for (size_t i = 0; i < component.size(); ++i) {
    if (component[i] == '\\' && i + 1 < component.size()) ++i;
    out += component[i];
  }
  return out;
}

}  // namespace

namespace detail {

std::expected<std::vector<std::string>, text::Message> glob(std::string_view pattern,
                                                            err::Budget& entries) {
  // Paths are built with the separators as the pattern writes them.
  std::vector<std::string> paths{""};
  bool checked = false;  // whether every path is known to exist
  for (;;) {
    size_t start = std::min(pattern.find_first_not_of('/'), pattern.size());
    std::string_view separator = pattern.substr(0, start);
    pattern.remove_prefix(start);
    if (pattern.empty()) {
      // A final '/' keeps the directories only.
      if (!separator.empty()) {
        struct stat st {};
        std::erase_if(paths, [&](std::string& p) {
          bool dir = ::stat(p.empty() ? "." : p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
          p += separator;
          return !dir;
        });
        checked = true;
      }
      break;
    }
    size_t end = std::min(pattern.find('/'), pattern.size());
    std::string_view component = pattern.substr(0, end);
    pattern.remove_prefix(end);
    std::vector<std::string> next;
    if (!has_glob_magic(component)) {
      const std::string name = unescape(component);
      for (const auto& dir : paths)
        next.push_back(dir + std::string(separator) + name);
      checked = false;
    } else {
      const std::string wanted(component);
      for (const auto& dir : paths) {
        const std::string base = dir + std::string(separator);
        std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(base.empty() ? "." : base.c_str()),
                                              ::closedir);
        if (!d) continue;
        while (const dirent* e = ::readdir(d.get())) {
          if (!entries.spend()) return std::unexpected(entries.reached());
          if (::fnmatch(wanted.c_str(), e->d_name, FNM_PERIOD) != 0) continue;
          next.push_back(base + e->d_name);
        }
      }
      checked = true;
    }
    paths = std::move(next);
  }
  if (!checked) {
    struct stat st {};
    std::erase_if(paths, [&](const std::string& p) { return ::lstat(p.c_str(), &st) != 0; });
  }
  if (paths.size() > FILES.limit) return std::unexpected(err::Budget::reached(FILES));
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace detail

namespace {

// ssh's check on the files it must trust: owned by the user or root, writable by no one else.
bool trusted_owner_and_mode(const struct stat& st) {
  return (st.st_uid == 0 || st.st_uid == ::getuid()) && (st.st_mode & 022) == 0;
}

// ssh refuses a host on its command line that starts with '-' or holds white space, a control
// character or one of the shell's metacharacters, before reading any configuration.
bool valid_host_argument(std::string_view host) {
  if (host.starts_with('-')) return false;
  for (char c : host) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || text::ascii::is_c_space(c) ||
        std::string_view("'`\"$\\;&<>|(){},").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

struct FileKind {
  bool user = false;         // a user file: `~` allowed, relative Includes in ~/.ssh
  bool check_owner = false;  // owner and mode must pass trusted_owner_and_mode
  bool never_match = false;  // included from a block that does not apply
};

class Resolver {
 public:
  Resolver(std::string_view host, const ConfigFiles& files) : host_(host), files_(files) {}

  // Reads one file. A file that cannot be opened is skipped at the top level (`included` false)
  // and refused when included, unless it does not exist. False: ssh would refuse.
  bool file(const std::string& path, FileKind kind, int depth, bool included) {
    if (depth > MAX_INCLUDE_DEPTH) return false;
    if (!files_read_.spend()) return stop(files_read_.reached());
    struct stat st {};
    auto fd = fs::open_read(path, st);
    if (!fd && (fd.error() == EISDIR || fd.error() == fs::NOT_REGULAR)) {
      // Anything but a regular file reads as empty, once its owner and mode pass.
      auto other = fs::status(path);
      return other && (!kind.check_owner || trusted_owner_and_mode(*other));
    }
    if (!fd) return !included || fs::is_missing(fd.error());
    if (kind.check_owner && !trusted_owner_and_mode(st)) return false;
    auto text = fs::read_to_end(fd->get(), FILE_SIZE.limit, static_cast<size_t>(st.st_size));
    if (!text) return false;
    if (text->size() > FILE_SIZE.limit) return stop(err::Budget::reached(FILE_SIZE));
    return lines(*text, kind, depth);
  }

  // Evaluates a file's text line by line.
  bool lines(std::string_view text, FileKind kind, int depth) {
    bool active = !kind.never_match;
    while (!text.empty()) {
      std::string_view line = text::take_line(text);
      auto split = detail::split_line(line);
      if (!split) return false;
      if (*split && !apply(**split, kind, active, depth)) return false;
    }
    return true;
  }

  std::optional<std::string> result() {
    std::string name(host_);
    if (hostname_) {
      auto expanded = expand_tokens(*hostname_, host_, stopped_);
      if (!expanded) return std::nullopt;
      name = std::move(*expanded);
    }
    text::ascii::lower_in_place(name);
    return name;
  }

  bool follow_includes = true;
  // The bound that stopped the resolution, if one did.
  std::optional<text::Message>& stopped() { return stopped_; }

 private:
  bool stop(text::Message why) {
    stopped_ = std::move(why);
    return false;
  }

  bool apply(const detail::Line& line, FileKind kind, bool& active, int depth) {
    if (line.keyword == "host") return host_line(line.args, kind, active);
    if (line.keyword == "match") {
      active = false;
      return true;
    }
    if (line.keyword == "hostname") {
      if (line.args.size() != 1 || line.args[0].empty()) return false;
      if (active && !hostname_) hostname_ = line.args[0];
      return true;
    }
    if (line.keyword == "include") return include(line.args, kind, active, depth);
    return true;
  }

  bool host_line(const std::vector<std::string>& patterns, FileKind kind, bool& active) {
    active = false;
    for (const auto& arg : patterns) {
      if (arg.empty()) return false;
      if (kind.never_match) return true;
      bool negated = arg[0] == '!';
      auto matched = match_pattern(host_, std::string_view(arg).substr(negated ? 1 : 0), work_);
      if (!matched) return stop(work_.reached());
      if (!*matched) continue;
      if (negated) {
        active = false;
        return true;
      }
      active = true;
    }
    return true;
  }

  bool include(const std::vector<std::string>& args, FileKind kind, bool& active, int depth) {
    if (!follow_includes) return true;
    for (const auto& arg : args) {
      if (arg.starts_with('~') && !kind.user) return false;
      std::string path = arg;
      if (!arg.starts_with('/') && !arg.starts_with('~'))
        path = (kind.user ? "~/.ssh/" : files_.system_dir + "/") + arg;
      auto expanded = expand_tilde(path);
      if (!expanded) continue;
      auto found = detail::glob(*expanded, glob_entries_);
      if (!found) return stop(std::move(found.error()));
      bool outer = active;
      for (const auto& included : *found) {
        FileKind inner{kind.user, true, kind.never_match || !outer};
        if (!file(included, inner, depth + 1, true)) return false;
        active = outer;
      }
    }
    return true;
  }

  // `~` and `~user` at the start of a path; nullopt when there is no such home.
  std::optional<std::string> expand_tilde(const std::string& path) const {
    if (!path.starts_with('~')) return path;
    size_t slash = std::min(path.find('/'), path.size());
    if (slash == 1) {
      if (!files_.home) return std::nullopt;
      return *files_.home + path.substr(slash);
    }
    auto home = os::user_home(path.substr(1, slash - 1));
    if (!home) return std::nullopt;
    return *home + path.substr(slash);
  }

  std::string_view host_;
  const ConfigFiles& files_;
  std::optional<std::string> hostname_;
  err::Budget files_read_{FILES};
  err::Budget glob_entries_{GLOB_ENTRIES};
  err::Budget work_{MATCH_WORK};
  std::optional<text::Message> stopped_;
};

}  // namespace

ConfigFiles default_files(const char* home) {
  ConfigFiles files;
  if (home) {
    files.home = home;
    files.user_file = std::string(home) + "/.ssh/config";
  }
  files.system_file = "/etc/ssh/ssh_config";
  files.system_dir = "/etc/ssh";
  return files;
}

std::optional<std::string> resolve_hostname(std::string_view host, const ConfigFiles& files,
                                            std::optional<text::Message>* stopped) {
  if (!valid_host_argument(host)) return std::nullopt;
  if (host.size() > HOST_ARGUMENT.limit) {
    if (stopped) *stopped = err::Budget::reached(HOST_ARGUMENT);
    return std::nullopt;
  }
  Resolver resolver(host, files);
  auto resolved = [&]() -> std::optional<std::string> {
    if (!files.user_file.empty() && !resolver.file(files.user_file, {true, true, false}, 0, false))
      return std::nullopt;
    if (!files.system_file.empty() &&
        !resolver.file(files.system_file, {false, false, false}, 0, false))
      return std::nullopt;
    return resolver.result();
  }();
  if (stopped) *stopped = std::move(resolver.stopped());
  return resolved;
}

namespace detail {

std::expected<std::optional<Line>, std::string> split_line(std::string_view raw) {
  std::string buf(raw.substr(0, raw.find('\0')));
  while (!buf.empty() && std::string_view(" \t\r\n\f").find(buf.back()) != std::string_view::npos)
    buf.pop_back();
  size_t pos = 0;
  auto keyword = next_delimited(buf, pos);
  if (keyword && keyword->empty()) keyword = next_delimited(buf, pos);
  if (!keyword || keyword->empty() || keyword->front() == '#') return std::nullopt;
  Line line{std::move(*keyword), {}};
  text::ascii::lower_in_place(line.keyword);
  if (pos != std::string::npos) pos = skip_whitespace(buf, pos);
  if (pos == std::string::npos || pos >= buf.size())
    return std::unexpected("no argument after keyword \"" + line.keyword + "\"");
  auto args = split_args(std::string_view(buf).substr(pos));
  if (!args) return std::unexpected(std::move(args.error()));
  line.args = std::move(*args);
  return line;
}

std::optional<std::string> resolve_in_text(std::string_view host, std::string_view text) {
  ConfigFiles none;
  Resolver resolver(host, none);
  resolver.follow_includes = false;
  if (!resolver.lines(text, {true, false, false}, 0)) return std::nullopt;
  return resolver.result();
}

}  // namespace detail
}  // namespace ssh
