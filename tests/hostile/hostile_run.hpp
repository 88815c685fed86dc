// What the hostile tests share: a run of the built program, timed, with its peak memory taken
// where it is measured.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace hostile {

// Peak memory is checked where the program's own allocator counts: the sanitizers keep freed
// memory and shadow every byte.
inline constexpr bool MEASURES_MEMORY = !QUARVEL_SANITIZE;
// What every run needs (the program, the C++ runtime, the buffers of one lookup).
inline constexpr long MEMORY_CONSTANT_KB = 32 * 1024;

struct Outcome {
  support::RunResult result;
  std::chrono::steady_clock::duration took;
  long peak_kb = 0;  // the run's peak resident memory, when measured
};

// Runs the program in `cwd`; with `measure`, through the helper that takes its peak memory;
// `wrap` is the command that runs it (see support::as_account_home).
inline Outcome quarvel(const std::string& cwd, const std::vector<std::string>& args,
                       const support::Env& env, bool measure = false,
                       const std::vector<std::string>& wrap = {}) {
  support::TempDir scratch;
  const std::string peak_file = scratch.path() + "/peak";
  std::vector<std::string> argv{QUARVEL_BINARY};
  if (measure) argv.insert(argv.begin(), {PEAK_MEMORY, peak_file});
  argv.insert(argv.begin(), wrap.begin(), wrap.end());
  argv.insert(argv.end(), args.begin(), args.end());
  support::RunOptions options;
  options.cwd = cwd;
  auto start = std::chrono::steady_clock::now();
  auto result = support::run(argv, env, options);
  auto took = std::chrono::steady_clock::now() - start;
  long peak = measure ? std::stol(support::chomp(support::read_file(peak_file))) : 0;
  return {std::move(result), took, peak};
}

}  // namespace hostile
