#!/usr/bin/env bash
# Start-up benchmark: quarvel against `git rev-parse HEAD` on every fixture, in print mode and
# with --commit. For each row it reports
#   - the wall-time ratio: hyperfine runs both commands in ROUNDS short rounds whose order
#     alternates (ABBA), so that both see the same machine load; the ratio is the median of all
#     quarvel runs over the median of all git runs, and "spread" gives the lowest and highest
#     per-round ratio as a measure of the noise;
#   - the instructions of one run (valgrind --tool=callgrind; start-up and loader included),
#     and their ratio to the small repository's in the same mode (vs_small);
#   - the page faults of one run (perf stat, mean of 20 runs; /usr/bin/time when perf cannot);
#   - the system calls of one run (strace; "-" without it).
# Fixtures: a small repository, a linked worktree and a directory 60 levels deep (made here),
# and every repository bench/make_fixtures.sh made (1,000,000 packed refs, a 200,000-commit
# pack whose HEAD holds an annotated tag's id, 1,000 configuration sections, 1,000 includes).
#
#   bench/quarvel_vs_git.sh [path/to/quarvel]      (default: build/release-musl/src/quarvel/quarvel)
# Environment: ROUNDS (default 10), RUNS per round and command (default 30), ONLY (a fixture
# name to run alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quarvel=${1:-$root/build/release-musl/src/quarvel/quarvel}
quarvel=$(cd "$(dirname "$quarvel")" && pwd)/$(basename "$quarvel")
rounds=${ROUNDS:-10}
runs=${RUNS:-30}
[[ -x $quarvel ]] || { echo "build it first (./dev package, or ./dev test release-musl): $quarvel not found" >&2; exit 1; }
for tool in hyperfine valgrind git python3; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install $tool)" >&2; exit 1; }
done

work=$(mktemp -d)
# The repositories made here live beside the fixtures of make_fixtures.sh, at the same depth:
# the cost of finding a repository grows with the directories above it, and the ratios between
# fixtures are to show what refs and objects cost, not what longer paths do.
runs_dir=$root/bench/fixtures/run
trap 'rm -rf "$work" "$runs_dir"' EXIT
rm -rf "$runs_dir" && mkdir -p "$runs_dir"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.com GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@example.com
mkdir -p "$HOME"

small=$runs_dir/small
git init -q -b main "$small"
git -C "$small" commit -q --allow-empty -m first
git -C "$small" remote add origin git@github.com:owner/repo.git
git -C "$small" worktree add -q "$runs_dir/linked" -b side
deep=$small
for i in $(seq 60); do deep=$deep/d; done
mkdir -p "$deep"

fixtures=("small:$small" "worktree:$runs_dir/linked" "deep60:$deep")
for f in "$root"/bench/fixtures/*/; do
  name=$(basename "$f")
  # the driver's own small repository has no remote; run/ holds the repositories made above
  [[ -e $f/.git && $name != small && $name != run ]] || continue
  # --git-dir: never the configuration of a repository around a broken fixture
  git --git-dir="$f.git" remote get-url origin >/dev/null 2>&1 ||
    git --git-dir="$f.git" remote add origin https://github.com/owner/big.git
  fixtures+=("$name:$f")
done

perf_ok=false
perf stat -x, -e page-faults true >/dev/null 2>&1 && perf_ok=true

instructions() {  # the callgrind total of one run of "$@"
  local out=$work/cg.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$work/cg.err" || true
  sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$out" | head -n 1
}

page_faults() {  # the page faults of one run of "$@" (mean of 20 runs with perf)
  if $perf_ok; then
    perf stat -x, -r 20 -e page-faults "$@" 2>&1 >/dev/null | awk -F, '/page-faults/ {print $1}'
  else
    /usr/bin/time -f '%R' "$@" 2>&1 >/dev/null | tail -n 1
  fi
}

syscalls() {  # the system calls of one run of "$@" (strace), "-" without strace
  if command -v strace >/dev/null; then
    strace -f -o "$work/strace.out" "$@" >/dev/null 2>&1 || true
    grep -cE '^([0-9]+ +)?[a-z_0-9]+\(' "$work/strace.out"
  else
    echo -
  fi
}

# Wall time: ROUNDS rounds of hyperfine, the order of the two commands alternating; prints
# "<quarvel median ms> <git median ms> <ratio> <lowest round ratio> <highest round ratio>".
wall() {
  local mode=$1 i
  local q="$quarvel${mode:+ $mode}" g="git rev-parse HEAD"
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then set -- "$q" "$g"; else set -- "$g" "$q"; fi
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/round$i.json" "$@" >/dev/null 2>&1 ||
      { echo "hyperfine failed: $*" >&2; hyperfine -N --runs 1 "$@" >&2; exit 1; }
  done
  python3 - "$work" "$rounds" "$q" <<'PY'
import json, statistics, sys
work, rounds, q = sys.argv[1], int(sys.argv[2]), sys.argv[3]
allq, allg, per_round = [], [], []
for i in range(rounds):
    res = json.load(open(f"{work}/round{i}.json"))["results"]
    tq = next(r["times"] for r in res if r["command"] == q)
    tg = next(r["times"] for r in res if r["command"] != q)
    allq += tq
    allg += tg
    per_round.append(statistics.median(tq) / statistics.median(tg))
mq, mg = statistics.median(allq) * 1e3, statistics.median(allg) * 1e3
print(f"{mq:.3f} {mg:.3f} {mq / mg:.3f} {min(per_round):.2f} {max(per_round):.2f}")
PY
}

echo "quarvel: $quarvel"
echo "rounds: $rounds x $runs runs per command; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-9s %9s %9s %7s %11s %12s %9s %12s %9s %9s %8s %8s\n' fixture mode quarvel_ms \
  git_ms ratio spread quarvel_ins vs_small git_ins q_faults g_faults q_calls g_calls
declare -A small_ins  # small's instructions per mode; vs_small is each row's ratio to them
for entry in "${fixtures[@]}"; do
  name=${entry%%:*} dir=${entry#*:}
  [[ -z ${ONLY:-} || $ONLY == "$name" ]] || continue
  cd "$dir"
  for mode in "" "--commit"; do
    "$quarvel" $mode >/dev/null || { echo "quarvel $mode fails in $name" >&2; exit 1; }
    read -r mq mg ratio lo hi < <(wall "$mode")
    qi=$(instructions "$quarvel" $mode)
    gi=$(instructions git rev-parse HEAD)
    qf=$(page_faults "$quarvel" $mode)
    gf=$(page_faults git rev-parse HEAD)
    qc=$(syscalls "$quarvel" $mode)
    gc=$(syscalls git rev-parse HEAD)
    [[ $name == small ]] && small_ins[${mode:-print}]=$qi
    base=${small_ins[${mode:-print}]:-}
    vs=$([[ -n $base ]] && awk -v a="$qi" -v b="$base" 'BEGIN { printf "%.3f", a / b }' || echo -)
    printf '%-10s %-9s %9s %9s %7s %11s %12s %9s %12s %9s %9s %8s %8s\n' "$name" "${mode:-print}" \
      "$mq" "$mg" "$ratio" "$lo-$hi" "$qi" "$vs" "$gi" "$qf" "$gf" "$qc" "$gc"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
