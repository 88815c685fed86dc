#!/usr/bin/env bash
# Compares several quarvel binaries (build variants) with `git rev-parse HEAD` in one run:
# ROUNDS rounds of hyperfine, the order of the commands rotating from round to round, then for
# each binary the median over all rounds, its ratio to git's median, the lowest and highest
# ratio of one round's medians (the spread, a measure of the noise), and the ratio of the CPU
# time (user and system, mean over all runs), which other load on the machine moves less.
#   bench/compare_binaries.sh DIR [--commit] BINARY...     (DIR: a repository to run in)
set -euo pipefail
dir=$1
shift
mode=
if [[ ${1:-} == --commit ]]; then
  mode=--commit
  shift
fi
rounds=${ROUNDS:-10}
runs=${RUNS:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$dir"
commands=("git rev-parse HEAD")
for b in "$@"; do commands+=("$(cd "$(dirname "$b")" && pwd)/$(basename "$b")${mode:+ $mode}"); done
n=${#commands[@]}
for ((i = 0; i < rounds; i++)); do
  rotated=()
  for ((j = 0; j < n; j++)); do rotated+=("${commands[(i + j) % n]}"); done
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/r$i.json" "${rotated[@]}" >/dev/null 2>&1
done
python3 - "$work" "$rounds" "${commands[@]}" <<'PY'
import json, statistics, sys
work, rounds, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = {c: [] for c in commands}
cpu = {c: 0.0 for c in commands}
per_round = {c: [] for c in commands}
for i in range(rounds):
    medians = {}
    for r in json.load(open(f"{work}/r{i}.json"))["results"]:
        times[r["command"]] += r["times"]
        medians[r["command"]] = statistics.median(r["times"])
        cpu[r["command"]] += r["user"] + r["system"]
    for c in commands:
        per_round[c].append(medians[c] / medians[commands[0]])
git = statistics.median(times[commands[0]])
print(f"{'median':>9}     {'ratio':>6}  {'spread':>9}  {'cpu':>5}  command")
for c in commands:
    m = statistics.median(times[c])
    spread = f"{min(per_round[c]):.2f}-{max(per_round[c]):.2f}"
    print(f"{m * 1e3:9.3f} ms  {m / git:6.3f}  {spread:>9}  {cpu[c] / cpu[commands[0]]:5.3f}  {c}")
PY
