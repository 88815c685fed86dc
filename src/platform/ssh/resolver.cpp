// The resolution itself: the files in order, each line's keyword evaluated, Includes followed.
// The lines are cut by tokenizer.cpp, patterns and globs matched by patterns.cpp, and the files
// opened and checked by trust.cpp.
#include "resolver.hpp"

#include <algorithm>
#include <cstddef>

#include "error/budget.hpp"
#include "fs/path.hpp"
#include "installation/git_for_windows.hpp"
#include "os/user_home.hpp"
#include "patterns.hpp"
#include "ssh/ssh_config.hpp"
#include "text/ascii.hpp"
#include "text/text.hpp"
#include "tokenizer.hpp"
#include "trust.hpp"

namespace ssh {
namespace {

// ssh's own limit on nested Includes: deeper, ssh refuses the configuration.
constexpr int MAX_INCLUDE_DEPTH = 16;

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
  bool check_owner = false;  // owner and mode must pass detail::trusted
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
    auto read = detail::read_config_file(path, kind.check_owner);
    switch (read.state) {
      case detail::ConfigFile::State::Read:
        return lines(read.text, kind, depth);
      case detail::ConfigFile::State::Empty:
      case detail::ConfigFile::State::Missing:
        return true;
      case detail::ConfigFile::State::Unopened:
        return !included;
      case detail::ConfigFile::State::Refused:
        return false;
      case detail::ConfigFile::State::TooLarge:
        return stop(err::Budget::reached(FILE_SIZE));
    }
    return false;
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
      auto matched =
          detail::match_pattern(host_, std::string_view(arg).substr(negated ? 1 : 0), work_);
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
  return detail::files_for(home, installation::git_root(), fs::NATIVE);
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

ConfigFiles files_for(const char* home, const std::optional<std::string>& git_root,
                      fs::PathStyle style) {
  ConfigFiles files;
  if (home) {
    files.home = home;
    files.user_file = std::string(home) + "/.ssh/config";
  }
  if (style == fs::PathStyle::Posix) {
    files.system_dir = "/etc/ssh";
  } else if (git_root) {
    // The ssh of Git for Windows is an MSYS2 program: its `/etc/ssh` is the `etc/ssh` folder of
    // the installation it came with. `/etc/ssh` itself would name a folder at the root of the
    // current drive, which any user may make: without an installation no system file is read.
    files.system_dir = *git_root + "/etc/ssh";
  } else {
    return files;
  }
  files.system_file = files.system_dir + "/ssh_config";
  return files;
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
