#!/usr/bin/env bash
# The reftable benchmark. Two repositories made by Git 2.47 with the reftable store:
#   big        1,000,000 refs in one table (after git pack-refs), HEAD -> refs/heads/main
#   compacted  a handful of refs in one table
# and two figures:
#   1. instructions (valgrind --tool=callgrind) of `quarvel --commit` in each, whole process and
#      git::resolve_head alone, with big's ratio to compacted (the lookup must not grow with
#      the number of refs);
#   2. wall time of `quarvel --commit` against `git rev-parse HEAD` of Git 2.47, both run by
#      hyperfine inside the Debian 13 chroot (quarvel is static), in alternating rounds, so
#      that both start the same way and see the same load.
#
#   bench/reftable.sh [CHROOT] [QUARVEL]
# CHROOT: a Debian 13 chroot with git (default $QUARVEL_CHROOT, else build/trixie; ./dev test
# makes one). QUARVEL: default build/release-musl/src/quarvel/quarvel. RUNS (default 200) runs of each
# command in ROUNDS (default 10) rounds. The repositories are made once
# under bench/fixtures/reftable/ (git-ignored; making big takes a few minutes). Needs root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
chroot_dir=$(cd "${1:-${QUARVEL_CHROOT:-$root/build/trixie}}" && pwd -P)
quarvel=${2:-$root/build/release-musl/src/quarvel/quarvel}
runs=${RUNS:-200}
[[ -x $quarvel ]] || { echo "build it first (./dev package, or ./dev test release-musl): $quarvel not found" >&2; exit 1; }
[[ -x $chroot_dir/usr/bin/git ]] || { echo "no git in the chroot $chroot_dir" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }

out=$root/bench/fixtures/reftable
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec %s %s "$@"\n' "$root/tests/support/git-in-chroot" "$chroot_dir" >"$work/git"
chmod +x "$work/git"

for name in big compacted; do
  if [[ ! -d $out/$name ]]; then
    [[ -f $out/$name.tar.gz ]] ||
      TMPDIR=$out "$root/tests/fixtures/reftable/make_fixtures.sh" "$work/git" "$out" "$name"
    mkdir -p "$out/$name"
    tar -xzf "$out/$name.tar.gz" -C "$out/$name"
  fi
done

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
mkdir -p "$HOME"

instructions() {  # callgrind's total for `quarvel --commit` in directory $1, more options after
  local dir=$1
  shift
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" \
    "$quarvel" --commit >"$work/cg.stdout" 2>/dev/null)
  grep -q /commit/ "$work/cg.stdout" || { cat "$work/cg.stdout" >&2; exit 1; }
  sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$work/cg.out" | head -n 1
}

echo "tables: big $(wc -l <"$out/big/repo/.git/reftable/tables.list"), $(du -h "$out"/big/repo/.git/reftable/*.ref | cut -f1 | tr '\n' ' ')"
printf '%-10s %12s %8s %14s %8s\n' repo total ratio resolve_head ratio
for name in compacted big; do
  total=$(instructions "$out/$name/repo")
  inner=$(instructions "$out/$name/repo" '--toggle-collect=git::resolve_head*')
  if [[ $name == compacted ]]; then small_total=$total small_inner=$inner; fi
  printf '%-10s %12s %8s %14s %8s\n' "$name" "$total" \
    "$(echo "scale=3; $total / $small_total" | bc)" "$inner" \
    "$(echo "scale=3; $inner / $small_inner" | bc)"
done

# Wall time: hyperfine (the host's, copied into the chroot, whose C library is newer) runs both
# commands inside the chroot, so that both start the same way, without a shell (quarvel is
# static and runs there as it is). It runs ROUNDS rounds of $runs/ROUNDS runs of each, in an
# order that alternates, so that both see the same machine load; the ratio is the median of
# all quarvel runs over the median of all git runs, and "spread" gives the lowest and highest
# per-round ratio, as bench/quarvel_vs_git.sh reports them.
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
rounds=${ROUNDS:-10}
per=$(( (runs + rounds - 1) / rounds ))
repo=$out/big/repo
json=$out/.wall
rm -rf "$json" && mkdir -p "$json" "$chroot_dir$out"
cp "$quarvel" "$chroot_dir/tmp/quarvel-bench"
cp "$(command -v hyperfine)" "$chroot_dir/tmp/hyperfine-bench"
# shellcheck disable=SC2016  # expanded by the bash inside the chroot
inner='
q="/tmp/quarvel-bench --commit" g="git rev-parse HEAD"
for ((r = 0; r < ROUNDS; r++)); do
  if ((r % 2)); then set -- "$g" "$q"; else set -- "$q" "$g"; fi
  /tmp/hyperfine-bench -N --warmup 3 --runs "$RUNS" --export-json "$JSON/round$r.json" "$@" \
    >/dev/null 2>&1 || { echo "hyperfine failed in round $r" >&2; exit 1; }
done'
/usr/bin/unshare --mount --propagation private /bin/sh -c '
  /bin/mount --bind "$1" "$2$1" && exec /usr/sbin/chroot "$2" /usr/bin/env -C "$3" \
    HOME=/tmp GIT_CONFIG_NOSYSTEM=1 ROUNDS="$5" RUNS="$6" JSON="$7" bash -c "$4"
' sh "$out" "$chroot_dir" "$repo" "$inner" "$rounds" "$per" "$json"
rm -f "$chroot_dir/tmp/quarvel-bench" "$chroot_dir/tmp/hyperfine-bench"
python3 - "$json" "$rounds" "$per" <<'PY'
import json, statistics, sys
folder, rounds, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
allq, allg, per_round = [], [], []
for r in range(rounds):
    res = json.load(open(f"{folder}/round{r}.json"))["results"]
    tq = next(x["times"] for x in res if x["command"].startswith("/tmp/quarvel-bench"))
    tg = next(x["times"] for x in res if x["command"].startswith("git "))
    allq += tq
    allg += tg
    per_round.append(statistics.median(tq) / statistics.median(tg))
mq, mg = statistics.median(allq) * 1e3, statistics.median(allg) * 1e3
print(f"wall time in big, {rounds} rounds of {per} runs: quarvel --commit {mq:.3f} ms, "
      f"git rev-parse HEAD (2.47) {mg:.3f} ms, ratio {mq / mg:.3f} "
      f"(spread {min(per_round):.2f}-{max(per_round):.2f})")
PY
rm -rf "$json"
