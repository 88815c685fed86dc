#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, one after the other.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 s, every *_fuzz target)
# Each target starts from its corpus (build/fuzz/corpus/TARGET) and the seeds in
# fuzz/seeds/TARGET; a run prints libFuzzer's final statistics, then the corpus is merged
# (minimised) in place. An input that takes longer than FUZZ_TIMEOUT seconds (default 10) is
# reported as a hang instead of stalling the run; FUZZ_RSS_MB (default 512) bounds memory.
# Needs clang 16 or newer with its runtime (Debian: clang-16 libclang-rt-16-dev); installs them
# when run as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
timeout_s=${FUZZ_TIMEOUT:-10}
rss_mb=${FUZZ_RSS_MB:-512}
cxx=$(command -v clang++-16 || command -v clang++-17 || command -v clang++-18 || true)
# clang can be installed without its sanitizer and fuzzer runtimes (the libc++ build needs only
# the compiler): ask it where libFuzzer's archive would be.
if [[ -n $cxx && ! -f $("$cxx" -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null) &&
  ! -f $("$cxx" --print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-x86_64.a ]]; then
  cxx=
fi
if [[ -z $cxx ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-16 libclang-rt-16-dev >&2
    cxx=clang++-16
  else
    echo "fuzz: needs clang-16 and libclang-rt-16-dev" >&2
    exit 1
  fi
fi
build=$root/build/fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DQUARVEL_FUZZ=ON -DQUARVEL_TESTS=OFF -DQUARVEL_STATIC_RUNTIME=OFF -DQUARVEL_STACKTRACE=OFF >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" --target "${targets[@]}"
# A small quarantine, so that -rss_limit_mb measures the parsers rather than the sanitizer's
# store of freed memory (256 MB by default).
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=10}
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  seeds=$root/fuzz/seeds/$t
  mkdir -p "$corpus"
  dirs=("$corpus")
  [[ -d $seeds ]] && dirs+=("$seeds")
  echo "== $t (${seconds}s)"
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb="$rss_mb" \
    -print_final_stats=1 -artifact_prefix="$build/$t-" "${dirs[@]}" 2>&1 |
    grep -E '^(stat::|#[0-9]+[[:space:]]+DONE|==[0-9]+==|SUMMARY|ERROR|INFO: (Loaded|seed))' || true
  # Minimise the corpus in place: merge everything into a fresh directory, then swap.
  merged=$build/corpus/$t.merged
  rm -rf "$merged" && mkdir -p "$merged"
  "$build/fuzz/$t" -merge=1 -timeout="$timeout_s" -rss_limit_mb="$rss_mb" "$merged" "${dirs[@]}" \
    >/dev/null 2>&1 && rm -rf "$corpus" && mv "$merged" "$corpus"
  echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sk "$corpus" | cut -f1) KB"
done
