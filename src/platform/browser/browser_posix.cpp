// The opener of systems other than Apple's: BROWSER, then the desktop's openers, started
// without a shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "browser/browser.hpp"
#include "commands.hpp"
#include "launch_services.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "text/message.hpp"
#include "url.hpp"

extern char** environ;

namespace browser {
namespace {

// Spawn settings: standard input on /dev/null, no blocked signals, SIGPIPE (which the tool
// ignores, and ignored signals survive exec) back to its default action.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Starts `command` and does not wait for it. Returns 0 or the error number of a failed
  // start; glibc's posix_spawnp reports a failed exec (not found, not executable) here too.
  int spawn(const Command& command) const {
    std::vector<char*> argv;
    for (const std::string& word : command)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], &actions_, &attr_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// WSL registers its handler for Windows programs with binfmt_misc ("WSLInterop", or
// "WSLInterop-late" in recent releases) and names the distribution in WSL_DISTRO_NAME.
Desktop current_desktop() {
  const char* distro = os::process_env("WSL_DISTRO_NAME");
  if (distro != nullptr && *distro != '\0') return Desktop::Wsl;
  for (const char* path :
       {"/proc/sys/fs/binfmt_misc/WSLInterop", "/proc/sys/fs/binfmt_misc/WSLInterop-late"}) {
    if (::access(path, F_OK) == 0) return Desktop::Wsl;
  }
  return Desktop::Unix;
}

// "a, b, c": the programs of `commands`, each named once, in order (BROWSER's are outside
// text, shown escaped).
text::Message program_list(const std::vector<Command>& commands) {
  std::vector<std::string_view> names;
  for (const Command& command : commands) {
    if (std::find(names.begin(), names.end(), command.front()) == names.end())
      names.push_back(command.front());
  }
  text::Message out;
  for (const std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += ::text::shown(name);
  }
  return out;
}

}  // namespace

err::Result<void> open(std::string_view address) {
  auto url = parse_url(address);
  if (!url) return std::unexpected(std::move(url.error()));
  const std::string text = url->serialize();
  const char* variable = os::process_env("BROWSER");
  const auto listed = browser_commands(
      variable ? std::optional<std::string_view>(variable) : std::nullopt, text, current_desktop());
  if (!listed) return std::unexpected(listed.error());
  const std::vector<Command>& commands = *listed;

  const SpawnSettings settings;
  ::text::Message first_failure;  // the first failure other than "not found"
  for (const Command& command : commands) {
    logging::trace(LOG_TARGET, "about to start browser: ", ::text::shown(command.front()), " for ",
                   ::text::shown(text));
    const int error = settings.spawn(command);
    if (error == 0) return {};
    logging::debug(LOG_TARGET, "failed to start ", ::text::shown(command.front()), ": ",
                   err::os_error_text(error));
    if (error != ENOENT && first_failure.empty()) {
      first_failure = ::text::shown(command.front()) + ": " + err::os_error_text(error);
    }
  }
  if (!first_failure.empty()) return err::fail("failed to start browser: " + first_failure);
  return err::fail("failed to start browser: no program found (tried " + program_list(commands) +
                   "; set BROWSER to a browser command)");
}

}  // namespace browser
