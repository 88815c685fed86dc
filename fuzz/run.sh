#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 s, every *_fuzz target)
# Needs clang 16 or newer with its runtime (Debian: clang-16 libclang-rt-16-dev); installs them
# when run as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
cxx=$(command -v clang++-16 || command -v clang++-17 || command -v clang++-18 || true)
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
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  echo "== $t (${seconds}s)"
  "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" "$corpus" 2>&1 | tail -n 12
done
