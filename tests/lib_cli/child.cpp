// A helper program for the logger and error-report tests: the logger installs once per process
// and decides colour once, so each case runs in a fresh process.
//
//   child log QUIET LEVEL=MESSAGE...   init(QUIET), then one record per argument (E W I D T)
//   child switch QUIET                 init(QUIET), then prints the backtrace switch's value
//   child twice                        init twice
//   child report QUIET MESSAGE CAUSE... init(QUIET), then reports the error MESSAGE with CAUSEs
//   child discover QUIET               init(QUIET), then reports the error of
//                                      GitHubRepo::discover() in the current directory
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "error/backtrace.hpp"
#include "lib_cli/lib.hpp"
#include "lib_cli/logger.hpp"
#include "log/log.hpp"
#include "text/message.hpp"

namespace {

logging::Level level_of(char letter) {
  switch (letter) {
    case 'E':
      return logging::Level::Error;
    case 'W':
      return logging::Level::Warn;
    case 'I':
      return logging::Level::Info;
    case 'D':
      return logging::Level::Debug;
    default:
      return logging::Level::Trace;
  }
}

int log_records(int argc, char** argv) {
  // The records go to the installed logger as they are given, control characters included:
  // what is tested here is the logger, which styles whatever text it receives. (The facade
  // takes messages only, whose outside text is escaped.)
  logging::Logger* installed = logging::logger();
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    installed->log(logging::Record{level_of(arg.front()), "child", arg.substr(2), {}, 0});
  }
  // A failed write must leave no trace for the tool's own output to trip over.
  if (std::ferror(stdout)) std::fputs("stdout error flag set\n", stderr);
  return 0;
}

[[noreturn]] void report(int argc, char** argv) {
  // The innermost cause is made first; each outer layer wraps it.
  std::string innermost = argc > 4 ? argv[argc - 1] : argv[3];
  err::Error error(text::shown(innermost));
  for (int i = argc - 2; i >= 3 && argc > 4; --i)
    error = std::move(error).context(text::shown(argv[i]));
  lib_cli::exit_with_error(std::move(error));
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // as the tool itself does at start-up
  std::string_view command = argc > 1 ? argv[1] : "";
  bool quiet = argc > 2 && std::string_view(argv[2]) == "1";
  if (command == "twice") {
    logger::init(false);
    logger::init(false);
    return 0;
  }
  logger::init(quiet);
  if (command == "log") return log_records(argc, argv);
  if (command == "switch") {
    const char* value = std::getenv(err::BACKTRACE_ENV);
    std::printf("%s %s\n", value ? value : "(unset)", err::backtrace_enabled() ? "on" : "off");
    return 0;
  }
  if (command == "report" && argc > 3) report(argc, argv);
  if (command == "discover") {
    auto repo = lib_cli::GitHubRepo::discover();
    if (!repo) lib_cli::exit_with_error(std::move(repo.error()));
    std::printf("unexpected success\n");
    return 3;
  }
  return 64;
}
