#!/usr/bin/env bash
# Where a run's instructions go: one callgrind run of quarvel in a small repository (made as
# bench/quarvel_vs_git.sh makes its own, at the same depth), in print mode and with --commit;
# for each, the total and the functions with the most instructions, inclusive (with what they
# call) and self (their own code).
#
#   bench/callgrind_table.sh [path/to/quarvel]   (default: build/release-musl/src/quarvel/quarvel)
# Environment: TOP (rows per table, default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quarvel=${1:-$root/build/release-musl/src/quarvel/quarvel}
quarvel=$(cd "$(dirname "$quarvel")" && pwd)/$(basename "$quarvel")
top=${TOP:-20}
[[ -x $quarvel ]] || { echo "build it first (./dev test release-musl): $quarvel not found" >&2; exit 1; }
for tool in valgrind callgrind_annotate git python3 nm; do
  command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
runs_dir=$root/bench/fixtures/run
[[ -e $runs_dir ]] && { echo "$runs_dir exists (is bench/quarvel_vs_git.sh running?)" >&2; exit 1; }
trap 'rm -rf "$work" "$runs_dir"' EXIT
mkdir -p "$runs_dir"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.com GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@example.com
mkdir -p "$HOME"
small=$runs_dir/small
git init -q -b main "$small"
git -C "$small" commit -q --allow-empty -m first
git -C "$small" remote add origin git@github.com:owner/repo.git

echo "quarvel: $quarvel"
# The C library's assembly functions (memcpy, memmove, memset) carry no size, so callgrind
# names them by address only, as valgrind loaded the program: the table names them after the
# symbol at or before the address, less the distance of the first function run (function 0, the
# entry point) from the program's entry.
nm -n "$quarvel" >"$work/symbols" 2>/dev/null || true
entry=$(readelf -h "$quarvel" 2>/dev/null | sed -n 's/^ *Entry point address: *//p')
cd "$small"
for mode in "" "--commit"; do
  out=$work/cg${mode:+.commit}
  valgrind --tool=callgrind --callgrind-out-file="$out" "$quarvel" $mode >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  echo
  echo "== ${mode:-print}: $(sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$out" | head -n 1) instructions"
  first=$(sed -n 's/^c\{0,1\}fn=(0) 0x\([0-9a-f]*\)$/\1/p' "$out" | head -n 1)
  bias=0
  [[ -n $first && -n $entry ]] && bias=$((0x$first - entry))
  for inclusive in yes no; do
    echo "-- $([[ $inclusive == yes ]] && echo inclusive || echo self)"
    # Function names without their parameters and template arguments, for a narrow table.
    callgrind_annotate --inclusive=$inclusive --threshold=100 "$out" | python3 -c '
import bisect, re, sys
top, bias = int(sys.argv[1]), int(sys.argv[3])
symbols = []
for entry in open(sys.argv[2]):
    parts = entry.split()
    if len(parts) == 3 and parts[1] in "tTwW":
        symbols.append((int(parts[0], 16), parts[2]))
symbols.sort()
def by_address(name):
    m = re.fullmatch(r"\?\?\?:0x([0-9a-f]+)", name)
    if not m or not symbols:
        return name
    i = bisect.bisect_right(symbols, (int(m.group(1), 16) - bias, chr(0x10FFFF))) - 1
    return f"{symbols[i][1]} ({name[4:]})" if i >= 0 else name
def strip(s, o, c):
    out, depth = "", 0
    for ch in s:
        if ch == o:
            depth += 1
        if depth == 0:
            out += ch
        if ch == c and depth:
            depth -= 1
    return out
n = 0
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) \(\s*([\d.]+)%\)\s+(\S.*?)\s*$", line)
    if not m or "PROGRAM TOTALS" in line or "file:function" in line:
        continue
    name = re.sub(r"\s*\[[^\]]*\]$", "", m.group(3))
    name = re.sub(r"^[^:(<]*/[^:]*:", "", name)  # the source file, when callgrind knows it
    name = by_address(strip(strip(name, "(", ")"), "<", ">"))
    name = re.sub(r"^\?\?\?:(?!0x)", "", name)  # no source file known to valgrind
    print(f"{m.group(1):>9} {m.group(2):>5}%  {name}")
    n += 1
    if n == top:
        sys.stdin.read()  # the rest unread would stop callgrind_annotate with SIGPIPE
        break
' "$top" "$work/symbols" "$bias"
  done
done
