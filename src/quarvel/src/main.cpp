// quarvel: prints (or opens in the browser) the GitHub web address of the repository around the
// current directory, or of its HEAD commit.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "args.hpp"
#include "browser/browser.hpp"
#include "error/error.hpp"
#include "git/object_id.hpp"
#include "lib_cli/lib.hpp"
#include "lib_cli/logger.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "process/process.hpp"
#include "process/relro.hpp"
#include "term/stream.hpp"
#include "text/message.hpp"

// ---------------------------------------------------------------------------------------------
// The main flow

namespace {

/// What the run is doing, named in the report of a failed allocation: the one failure that
/// cannot travel back as an error value.
text::Literal doing = "starting";

/// Ends the run when memory runs out (operator new calls it; so does the terminate handler
/// for a std::bad_alloc thrown otherwise): one Error record naming what the run was doing, then
/// status 1. When the report itself finds no memory, a fixed line is written instead.
[[noreturn]] void out_of_memory() {
  static bool reporting = false;
  if (reporting || !logging::logger()) {
    constexpr std::string_view line = "Out of memory\n";
    (void)term::write(1, line);
    std::_Exit(1);
  }
  reporting = true;
  lib_cli::exit_with_error(err::Error("Out of memory while " + text::Message(doing)));
}

/// The C++ runtime's own handler of an uncaught exception, for anything but std::bad_alloc.
std::terminate_handler runtime_terminate = nullptr;

[[noreturn]] void on_terminate() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    } catch (...) {
    }
  }
  if (runtime_terminate) runtime_terminate();
  std::abort();
}

/// Writes `address` and a line feed through standard output. A failed write stops the process at
/// once with status 1 and the system's reason on standard error; nothing more reaches stdout.
void print_line(const std::string& address) {
  std::string line = address + '\n';
  bool ok = false;
  int error = 0;
  {
    term::StreamLock lock(stdout);
    ok = term::write(stdout, line) && std::fflush(stdout) == 0;
    error = errno;
  }
  if (ok) return;
  std::string message = ("failed printing to stdout: " + err::os_error_text(error) + "\n").str();
  (void)term::write(2, message);
  std::_Exit(1);
}

/// The address to deliver: the repository's, or with `commit` that of HEAD's commit (HEAD is
/// resolved before the repository address is taken). The repository is released on return,
/// whatever the outcome.
[[nodiscard]] err::Result<std::string> make_address(const Args& args) {
  doing = "reading the repository";
  auto repo = lib_cli::GitHubRepo::discover();
  if (!repo) return std::unexpected(std::move(repo.error()));
  if (!args.commit) return repo->url();
  doing = "resolving HEAD";
  auto id = repo->repository.head_id();
  if (!id) return std::unexpected(std::move(id.error()));
  std::string hex = git::to_hex(*id);
  return repo->url() + "/commit/" + hex;
}

/// Makes the address and prints it, or with `open` hands it to the browser. The address lives
/// only in this call: it is released on return, before the process ends either way.
[[nodiscard]] err::Result<void> deliver(const Args& args) {
  auto address = make_address(args);
  if (!address) return std::unexpected(std::move(address.error()));
  if (!args.open) {
    print_line(*address);
    return {};
  }
  logging::emit(logging::Level::Info, "quarvel", "opening ", text::shown(*address));
  doing = "opening the browser";
  return browser::open(*address);
}

}  // namespace

/// The run: logger, repository, address, then print or open. Never returns.
[[noreturn]] void run(const Args& args) {
  logger::init(args.quiet);
  auto delivered = deliver(args);
  if (!delivered) lib_cli::exit_with_error(std::move(delivered.error()));
  std::exit(0);
}

// ---------------------------------------------------------------------------------------------
// Entry point

int main(int argc, char** argv) {
#if QUARVEL_SEAL_RELRO
  // The C library's start-up relocated this program but left the relocated data writable.
  if (!process::seal_relro()) {
    std::string message =
        ("quarvel: cannot make the relocated data read-only: " + err::os_error_text(errno) + "\n")
            .str();
    (void)term::write(2, message);
    return 1;
  }
#endif
  std::set_new_handler(out_of_memory);
  runtime_terminate = std::set_terminate(on_terminate);
  process::record_arguments(argc, argv);
  // The program never changes its environment: each variable it reads is looked up in an index
  // made here in one pass, not by a scan of the whole environment (os/env.hpp).
  os::index_environment();
  term::prepare_standard_streams();
  doing = "reading the command line";
  run(Args::parse());
}
