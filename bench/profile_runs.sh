# shellcheck shell=bash
# Sourced by bench/symbol_order.sh and bench/hot_text.sh (bash).
# profile_runs QUARVEL WORK [DEPTH]: in an environment of its own (home in WORK, no system
# configuration), makes a small repository with a linked worktree in WORK (and with DEPTH a
# directory DEPTH levels below the repository), then profiles QUARVEL with callgrind in print
# mode and with --commit in each of them and in each fixture of bench/make_fixtures.sh that
# exists, into WORK/run0.out, WORK/run1.out, ...; RUNS is set to their number.
profile_runs() {
  local quarvel=$1 work=$2 depth=${3:-0} fixtures d mode i f
  fixtures=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fixtures
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
  export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.com GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@example.com
  mkdir -p "$HOME"
  git init -q -b main "$work/small"
  git -C "$work/small" commit -q --allow-empty -m first
  git -C "$work/small" remote add origin git@github.com:owner/repo.git
  git -C "$work/small" worktree add -q "$work/linked" -b side
  local dirs=("$work/small" "$work/linked")
  if [[ $depth -gt 0 ]]; then
    d=$work/small
    for ((i = 0; i < depth; i++)); do d=$d/d; done
    mkdir -p "$d" && dirs+=("$d")
  fi
  for f in refs pack sections includes; do
    [[ -e $fixtures/$f/.git ]] && dirs+=("$fixtures/$f")
  done
  RUNS=0
  for d in "${dirs[@]}"; do
    for mode in "" --commit; do
      (cd "$d" && valgrind --tool=callgrind --demangle=no --dump-instr=no \
        --callgrind-out-file="$work/run$RUNS.out" "$quarvel" $mode >/dev/null 2>&1) || true
      RUNS=$((RUNS + 1))
    done
  done
}
