#!/usr/bin/env bash
# Compares quarvel with `git rev-parse HEAD` side by side: wall time (hyperfine) and instruction
# counts (callgrind), on a small repository, a linked worktree, a directory 60 levels deep and
# the large fixtures of make_fixtures.sh when they exist.
#
#   bench/quarvel_vs_git.sh [path/to/quarvel]      (default: build/release/src/quarvel/quarvel)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quarvel=${1:-$root/build/release/src/quarvel/quarvel}
[[ -x $quarvel ]] || { echo "build the release preset first: $quarvel not found" >&2; exit 1; }
for tool in hyperfine valgrind git; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install $tool)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.com GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@example.com
mkdir -p "$HOME"

small=$work/small
git init -q -b main "$small"
git -C "$small" commit -q --allow-empty -m first
git -C "$small" remote add origin git@github.com:owner/repo.git
git -C "$small" worktree add -q "$work/linked" -b side
deep=$small
for i in $(seq 60); do deep=$deep/d; done
mkdir -p "$deep"

fixtures=("small:$small" "worktree:$work/linked" "deep60:$deep")
for f in "$root"/bench/fixtures/*/; do
  [[ -e $f/.git || -e $f/HEAD ]] || continue  # repositories only (home/ is the fixtures' HOME)
  git -C "$f" remote get-url origin >/dev/null 2>&1 || git -C "$f" remote add origin https://github.com/owner/big.git 2>/dev/null || true
  fixtures+=("$(basename "$f"):$f")
done

instructions() {  # prints the callgrind total for one run of "$@" in the current directory
  local out=$work/cg.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$work/cg.err" || true
  grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}'
}

printf '%-12s %-18s %10s %10s %8s %14s %14s\n' fixture command quarvel_ms git_ms ratio quarvel_instr git_instr
for entry in "${fixtures[@]}"; do
  name=${entry%%:*} dir=${entry#*:}
  cd "$dir"
  for mode in "" "--commit"; do
    json=$work/h.json
    hyperfine -N --warmup 20 --runs 300 --export-json "$json" \
      "$quarvel $mode" "git rev-parse HEAD" >/dev/null 2>&1
    read -r q g < <(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(r[0]["mean"]*1000, r[1]["mean"]*1000)' "$json")
    qi=$(instructions "$quarvel" $mode)
    gi=$(instructions git rev-parse HEAD)
    printf '%-12s %-18s %10.3f %10.3f %8.2f %14s %14s\n' "$name" "quarvel ${mode:-(print)}" "$q" "$g" \
      "$(python3 -c "print($q/$g)")" "$qi" "$gi"
  done
done
