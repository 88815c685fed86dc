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
source "$root/bench/profile_runs.sh"
profile_runs "$quarvel" "$work"

python3 - "$work" "$RUNS" "$root/bench" >"$root/bench/symbol-order.txt" <<'PY'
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
