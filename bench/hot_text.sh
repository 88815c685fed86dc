#!/usr/bin/env bash
# Writes cmake/linux-musl/hot-text.ld, the layout of the musl release's code: every function that
# real runs execute, gathered in one output section ahead of the rest of the code, so that a run
# touches as few pages of code as it can (each first touch of a 64 KiB stretch of code is a page
# fault). zig's linker takes no symbol ordering file (bench/symbol-order.txt serves the glibc
# build), but it takes linker scripts: this one names the input sections that hold the functions,
# in order, which comes to the same. The profile comes from callgrind runs of the musl release
# in print mode and with --commit on a small repository, a linked worktree, a directory 20 levels
# below a repository and the fixtures of make_fixtures.sh (when they exist). Functions that more
# runs execute come first, then the busier ones. Functions whose object file has no section of
# its own for each of them (assembly, zlib, the zig-built C++ runtime) are placed with their
# object's whole .text.
#   bench/hot_text.sh [path/to/quarvel]   (default: build/release-musl/src/quarvel/quarvel; its
#                                          build directory is used to find what it was linked from)
# Needs valgrind, ninja, objdump, python3, git. Rebuild the release afterwards; rerun when the
# code changes much (a pattern that names nothing is ignored, a function it misses lies in .text).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quarvel=${1:-$root/build/release-musl/src/quarvel/quarvel}
[[ -x $quarvel ]] || { echo "build it first (./dev test release-musl): $quarvel not found" >&2; exit 1; }
quarvel=$(cd "$(dirname "$quarvel")" && pwd)/$(basename "$quarvel")
build=$(cd "$(dirname "$quarvel")/../.." && pwd)
for tool in valgrind ninja objdump python3 git; do
  command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the program was linked from: the link command again, with zig's -v, which shows the
# linker's own command line (the C library and C++ runtime archives included).
link=$(ninja -C "$build" -t commands src/quarvel/quarvel | tail -n 1)
link=${link//-o src\/quarvel\/quarvel/-v -o $work/relinked}
(cd "$build" && bash -c "$link") 2>"$work/link.txt" >/dev/null ||
  { cat "$work/link.txt" >&2; exit 1; }
grep -m 1 'ld\.lld' "$work/link.txt" | tr ' ' '\n' | grep -E '\.(o|a)$' |
  while read -r input; do
    [[ $input == /* ]] || input=$build/$input
    echo "== $input"
    objdump -t "$input" 2>/dev/null || true
  done >"$work/symbols.txt"

source "$root/bench/profile_runs.sh"
profile_runs "$quarvel" "$work" 20

nm -n -S "$quarvel" >"$work/nm.txt"
readelf -h "$quarvel" | sed -n 's/^ *Entry point address: *//p' >"$work/entry.txt"
python3 - "$work" "$RUNS" "$root/bench" >"$root/cmake/linux-musl/hot-text.ld" <<'PY'
import bisect, os, re, sys
work, runs = sys.argv[1], int(sys.argv[2])
sys.path.insert(0, sys.argv[3])
from callgrind_costs import self_costs
# Functions without a size (assembly: memset, memcpy, _start) are named by their address only,
# as valgrind loaded the program: less the distance of the first one (the entry point, _start)
# from the program's own entry, it is named after the symbol at or before it. "(below main)" is
# the C library's start.
entry = int(open(f"{work}/entry.txt").read().strip(), 16)
symbols = []  # (address, name, size; 0 for none)
for row in open(f"{work}/nm.txt"):
    parts = row.split()
    if len(parts) == 4 and parts[2] in "tTwW":
        symbols.append((int(parts[0], 16), parts[3], int(parts[1], 16)))
    elif len(parts) == 3 and parts[1] in "tTwW":
        symbols.append((int(parts[0], 16), parts[2], 0))
symbols.sort()
def named(name, bias):
    name = re.sub(r"'\d+$", "", name)  # callgrind's mark of a recursive call
    if name == "(below main)":
        return "__libc_start_main"
    m = re.fullmatch(r"0x([0-9a-f]+)", name)
    if m:
        # Only the symbol the address lies in: one without a size, or one that holds it (an
        # address past every function is valgrind's own).
        address = int(m.group(1), 16) - bias
        i = bisect.bisect_right(symbols, (address, chr(0x10FFFF), 0)) - 1
        if i >= 0 and (symbols[i][2] == 0 or address < symbols[i][0] + symbols[i][2]):
            if symbols[i][2] != 0 or i + 1 < len(symbols):
                return symbols[i][1]
    return name
seen, cost = {}, {}  # function -> runs executing it, instructions over all runs
for i in range(runs):
    lines = open(f"{work}/run{i}.out", errors="replace").read().splitlines()
    # Function 0 is the first one run: the entry point.
    first = next((re.fullmatch(r"c?fn=\(0\) 0x([0-9a-f]+)", l) for l in lines
                  if re.match(r"c?fn=\(0\) ", l)), None)
    bias = int(first.group(1), 16) - entry if first else 0
    for function, instructions in self_costs(lines, lambda name: named(name, bias)).items():
        cost[function] = cost.get(function, 0) + instructions
        seen[function] = seen.get(function, 0) + 1

# Where each function is defined: its input section, and the file (archive member) holding it.
defined = {}
source = member = None
for line in open(f"{work}/symbols.txt", errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("== "):
        source, member = line[3:], None
        continue
    m = re.match(r"^(\S.*):\s+file format ", line)
    if m:
        member = m.group(1)
        continue
    m = re.match(r"^[0-9a-f]+ (.{7}) (\.text\S*)\t[0-9a-f]+ (?:\.hidden )?(\S+)$", line)
    if m:
        # A weak definition (a C library's stand-in for a function linked from elsewhere) gives
        # way to the real one.
        weak = m.group(1)[1] == "w"
        if m.group(3) not in defined or (defined[m.group(3)][3] and not weak):
            defined[m.group(3)] = (m.group(2), source, member, weak)

def pattern(section, source, member, weak):
    if section != ".text":
        return f"*({section})"  # a section of its own
    base = os.path.basename(source)
    if source.endswith(".a") and member:
        inner = os.path.basename(member)
        return f"*{base}:{'*/' if '/' in member else ''}{inner}(.text)"
    return f"*{base}(.text)"

# What ends the process runs in every run, but callgrind reports no cost for it.
for s in ["_Exit"]:
    seen.setdefault(s, runs)
    cost.setdefault(s, 0)
order = sorted(cost, key=lambda s: (-seen[s], -cost[s], s))
patterns, missing = [], []
for s in order:
    if s not in defined:
        missing.append(s)
        continue
    p = pattern(*defined[s])
    if p not in patterns:
        patterns.append(p)
print("/* The code that real runs execute, ahead of the rest (see bench/hot_text.sh, which wrote this")
print(f"   file from {runs} profiled runs: {len(patterns)} input sections, functions that more runs")
print("   execute first). Linked into the musl release by src/quarvel/CMakeLists.txt. */")
print("SECTIONS {")
print("  .text.hot : {")
for p in patterns:
    print(f"    {p}")
print("  }")
print("} INSERT BEFORE .text;")
# Addresses that lie in no function of the program are valgrind's own.
unknown = [s for s in missing if not s.startswith("0x")]
print(f"{len(patterns)} input sections; profiled functions not found in the inputs: "
      f"{' '.join(unknown) or 'none'}", file=sys.stderr)
PY
echo "wrote cmake/linux-musl/hot-text.ld"
