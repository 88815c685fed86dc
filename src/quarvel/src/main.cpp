// quarvel: prints (or opens in the browser) the GitHub web address of the repository around the
// current directory, or of its HEAD commit.
//
// Tests compile this file with QUARVEL_ARGS_ONLY defined to get `Args` without the entry
// point and the main flow; they then define QUARVEL_VERSION themselves.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <expected>
#include <span>
#include <string_view>

#include "argparse/argparse.hpp"
#include "process/process.hpp"

#ifndef QUARVEL_VERSION
#include "quarvel_version.hpp"  // generated at build time: QUARVEL_VERSION
#endif

// ---------------------------------------------------------------------------------------------
// The command line

/// The parsed command line. A field is true exactly when its flag was given.
struct Args {
  bool open = false;    ///< open the address in the browser instead of printing it
  bool commit = false;  ///< the address of HEAD's commit instead of the repository's
  bool quiet = false;   ///< warnings and errors only
  bool repo = false;    ///< accepted and ignored

  /// Parses the process's argument vector. Returns only on success: help and version print on
  /// standard output and exit 0, usage errors print on standard error and exit 2.
  static Args parse();

  /// Parses `argv` (the invocation first) without printing or exiting.
  static std::expected<Args, argparse::Error> parse_from(std::span<const char* const> argv);
};

namespace {

constexpr std::string_view ABOUT = R"(
Generates GitHub URLs for the current repository or current commit.
Automatically discovers the repository from the git remote and outputs the URL
to stdout, or optionally opens it in your browser.
)";

constexpr argparse::Flag FLAGS[] = {
    {"open", 'o', "open", "Open in browser"},
    {"commit", 'c', "commit", "Output current commit's URL"},
    {"quiet", 'q', "quiet", "Quiet output (warnings and errors only)"},
    {"repo", 'r', "repo", "Old option that does nothing now, exists due to muscle memory", true},
};

constexpr std::string_view ARGS_MEMBERS[] = {"open", "commit", "quiet", "repo"};
constexpr argparse::Group GROUPS[] = {{"Args", ARGS_MEMBERS}};

constexpr term::Style bold(term::Color colour) {
  return {.bold = true, .fg = colour};
}

constexpr argparse::Command COMMAND{
    .name = "quarvel",
    .about = ABOUT,
    .version = QUARVEL_VERSION,
    .styles = {.header = bold(term::Color::Green),
               .error = bold(term::Color::Red),
               .usage = bold(term::Color::Green),
               .literal = bold(term::Color::Cyan),
               .placeholder = {.fg = term::Color::Cyan},
               .valid = bold(term::Color::Green),
               .invalid = bold(term::Color::Yellow),
               .context = {}},
    .flags = FLAGS,
    .groups = GROUPS,
};

}  // namespace

std::expected<Args, argparse::Error> Args::parse_from(std::span<const char* const> argv) {
  auto matches = argparse::parse(COMMAND, argv);
  if (!matches) return std::unexpected(std::move(matches.error()));
  return Args{
      .open = matches->flag("open"),
      .commit = matches->flag("commit"),
      .quiet = matches->flag("quiet"),
      .repo = matches->flag("repo"),
  };
}

Args Args::parse() {
  auto args = parse_from(process::arguments());
  if (!args) std::move(args.error()).exit();
  return *args;
}

#ifndef QUARVEL_ARGS_ONLY

#include <cstdio>
#include <string>

#include "browser/browser.hpp"
#include "error/error.hpp"
#include "git/object_id.hpp"
#include "lib.hpp"
#include "log/log.hpp"
#include "logger.hpp"

// ---------------------------------------------------------------------------------------------
// The main flow

namespace {

/// Writes `address` and a line feed through standard output. A failed write stops the process at
/// once with status 1 and the system's reason on standard error; nothing more reaches stdout.
void print_line(const std::string& address) {
  std::string line = address + '\n';
  ::flockfile(stdout);
  bool ok =
      std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
  int error = errno;
  ::funlockfile(stdout);
  if (ok) return;
  std::string message = "failed printing to stdout: " + err::os_error_text(error) + "\n";
  (void)!::write(2, message.data(), message.size());
  std::_Exit(1);
}

/// The address to deliver: the repository's, or with `commit` that of HEAD's commit (HEAD is
/// resolved before the repository address is taken). The repository is released on return,
/// whatever the outcome.
err::Result<std::string> make_address(const Args& args) {
  auto repo = lib_cli::GitHubRepo::discover();
  if (!repo) return std::unexpected(std::move(repo.error()));
  if (!args.commit) return repo->url();
  auto id = repo->repository.head_id();
  if (!id) return std::unexpected(std::move(id.error()));
  std::string hex = git::to_hex(*id);
  return repo->url() + "/commit/" + hex;
}

}  // namespace

/// The run: logger, repository, address, then print or open. Never returns.
[[noreturn]] void run(const Args& args) {
  logger::init(args.quiet);

  auto address = make_address(args);
  if (!address) lib_cli::exit_with_error(std::move(address.error()));

  if (args.open) {
    logging::emit(logging::Level::Info, "quarvel", "opening ", *address);
    auto opened = browser::open(*address);
    if (!opened) {
      address->clear();
      lib_cli::exit_with_error(std::move(opened.error()));
    }
  } else {
    print_line(*address);
  }
  std::exit(0);
}

// ---------------------------------------------------------------------------------------------
// Entry point

namespace {

// Opens each of the descriptors 0 to 2 that is closed on /dev/null, so that no file the
// program opens later takes their place; aborts when that is impossible.
void reopen_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) std::abort();
  }
}

}  // namespace

int main() {
  reopen_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  run(Args::parse());
}

#endif  // QUARVEL_ARGS_ONLY
