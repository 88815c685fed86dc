#!/usr/bin/env bash
# What the kernel charges here for a system call, a stat(2) through a short and a long path and
# through a directory held open, a first touch of a page (anonymous, and 64 KiB of a cached file),
# and discovery's upward search over 60 directories through whole paths and below directories
# held open (bench/kernel_costs.c). On a virtual machine these differ from bare metal by a
# factor of several; docs/PERFORMANCE.md says which costs a run of quarvel is made of.
#   bench/kernel_costs.sh [FILE]    (FILE: a file of at least 64 KiB to map; default: the musl
#                                    release binary)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=${1:-$root/build/release-musl/src/quarvel/quarvel}
command -v cc >/dev/null || { echo "needs a C compiler (cc)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/kernel_costs" "$root/bench/kernel_costs.c"
# At the depth of the fixtures of bench/quarvel_vs_git.sh, with a repository's .git at the top.
top=$root/bench/fixtures/costs
[[ -e $top ]] && { echo "$top exists" >&2; exit 1; }
trap 'rm -rf "$work" "$top"' EXIT
mkdir -p "$top/.git"
deep=$top
for i in $(seq 60); do deep=$deep/d; done
mkdir -p "$deep"
cat /proc/loadavg 2>/dev/null | awk '{print "load: " $1 " " $2 " " $3}'
"$work/kernel_costs" "$top" "$deep" "$file"
