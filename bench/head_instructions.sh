#!/bin/sh
# Counts the instructions of resolving HEAD (valgrind --tool=callgrind) on the small fixture
# and on the large ones, and each large one's ratio to the small one. Two figures per
# repository: the whole process ("total", start-up included) and git::resolve_head alone
# ("resolve_head", collection switched on only inside it).
# Usage: bench/head_instructions.sh [build dir]   (default: build/bench-release, configured
# in Release here when missing). Run bench/make_fixtures.sh first.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-"$root/build/bench-release"}
fixtures="$here/fixtures"
[ -d "$build" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target head_driver -j2 >/dev/null
driver="$build/bench/head_driver"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Prints the instruction total callgrind reports for the driver on repository $1, with any
# further callgrind options.
count() {
  repo=$1
  shift
  gd=$(git -C "$fixtures/$repo" rev-parse --absolute-git-dir)
  cd_=$(cd "$fixtures/$repo" && cd "$(git rev-parse --git-common-dir)" && pwd)
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$@" "$driver" "$gd" "$cd_" \
    >"$tmp/stdout" 2>/dev/null
  grep -q '^[0-9a-f]\{40\}$' "$tmp/stdout" || { cat "$tmp/stdout" >&2; exit 1; }
  sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$tmp/out" | head -n 1
}

printf '%-8s %12s %8s %14s %8s\n' repo total ratio resolve_head ratio
for repo in small refs pack; do
  total=$(count "$repo")
  inner=$(count "$repo" '--toggle-collect=git::resolve_head*')
  if [ "$repo" = small ]; then
    small_total=$total
    small_inner=$inner
  fi
  printf '%-8s %12s %8s %14s %8s\n' "$repo" "$total" \
    "$(echo "scale=3; $total / $small_total" | bc)" "$inner" \
    "$(echo "scale=3; $inner / $small_inner" | bc)"
done
