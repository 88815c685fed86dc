#!/usr/bin/env bash
# Writes bench/symbol-order.txt, the order in which the linker lays out quarvel's functions
# (lld --symbol-ordering-file): every function that real runs execute, gathered at the start of
# the text so that start-up touches as few pages as possible. The profile comes from callgrind
# runs of the release binary in print mode and with --commit on a small repository, a linked
# worktree and the fixtures of make_fixtures.sh (when they exist). Functions that more runs
# execute come first, then the busier ones.
#   bench/symbol_order.sh [path/to/quarvel]     (default: build/release-system/src/quarvel/quarvel,
#   the glibc build, whose linker reads the order; ./dev test makes it)
# Rebuild the release afterwards; rerun when the code changes much (stale names are ignored).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quarvel=${1:-$root/build/release-system/src/quarvel/quarvel}
[[ -x $quarvel ]] || { echo "build it first (./dev run): $quarvel not found" >&2; exit 1; }
quarvel=$(cd "$(dirname "$quarvel")" && pwd)/$(basename "$quarvel")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.com GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@example.com
mkdir -p "$HOME"
git init -q -b main "$work/small"
git -C "$work/small" commit -q --allow-empty -m first
git -C "$work/small" remote add origin git@github.com:owner/repo.git
git -C "$work/small" worktree add -q "$work/linked" -b side

dirs=("$work/small" "$work/linked")
for f in refs pack sections includes; do
  [[ -e $root/bench/fixtures/$f/.git ]] && dirs+=("$root/bench/fixtures/$f")
done
n=0
for d in "${dirs[@]}"; do
  for mode in "" --commit; do
    (cd "$d" && valgrind --tool=callgrind --demangle=no --dump-instr=no \
      --callgrind-out-file="$work/run$n.out" "$quarvel" $mode >/dev/null 2>&1) || true
    n=$((n + 1))
  done
done

python3 - "$work" "$n" "$root/bench" >"$root/bench/symbol-order.txt" <<'PY'
import re, sys
work, runs = sys.argv[1], int(sys.argv[2])
sys.path.insert(0, sys.argv[3])
from callgrind_costs import self_costs
seen = {}   # symbol -> number of runs executing it
cost = {}   # symbol -> instructions over all runs
for i in range(runs):
    lines = open(f"{work}/run{i}.out", errors="replace").read().splitlines()
    for function, instructions in self_costs(lines).items():
        cost[function] = cost.get(function, 0) + instructions
        seen[function] = seen.get(function, 0) + 1
symbols = [s for s in cost if re.fullmatch(r"[A-Za-z_.$][\w.$]*", s) and not s.startswith("0x")]
symbols.sort(key=lambda s: (-seen[s], -cost[s], s))
print("\n".join(symbols))
PY
wc -l "$root/bench/symbol-order.txt"
