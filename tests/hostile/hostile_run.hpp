// What the hostile tests share: a run of the built program, with the processor time it took and
// its peak memory where that is measured.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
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

// The bound on the processor time of one run: far above what any run here costs where the
// program is optimised. A debug build with the sanitizers does the same work up to thirty times
// slower (the includeIf matcher's whole budget of steps, about 3 s optimised, takes up to 110 s
// there). Processor time, not time on the clock, is what is bounded, so that a machine busy
// with other work does not push a run past it; a run that blocks instead of working meets
// ctest's timeout.
#ifdef NDEBUG
inline constexpr auto TIME_BOUND = std::chrono::seconds(60);
#else
inline constexpr auto TIME_BOUND = std::chrono::seconds(240);
#endif

struct Outcome {
  support::RunResult result;
  std::chrono::microseconds cpu;  // processor time, user and system
  long peak_kb = 0;               // the run's peak resident memory, when measured
};

// The processor time of every child process that has ended and been waited for so far (with
// theirs: the program under a wrapper counts).
inline std::chrono::microseconds children_cpu() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  using std::chrono::microseconds;
  using std::chrono::seconds;
  return seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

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
  auto cpu_before = children_cpu();
  auto result = support::run(argv, env, options);
  auto cpu = children_cpu() - cpu_before;
  long peak = measure ? std::stol(support::chomp(support::read_file(peak_file))) : 0;
  return {std::move(result), cpu, peak};
}

// `v` as `bytes` bytes, most significant first (reftables' integers).
inline std::string big_endian(uint64_t v, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8)
    out[static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
  return out;
}

}  // namespace hostile
