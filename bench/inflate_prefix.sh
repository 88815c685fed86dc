#!/usr/bin/env bash
# What inflating the start of a loose commit costs, by the number of bytes asked for: the
# reader asks for 32 (the header, "commit <size>\0", and what follows it), the header alone
# takes about 12, and one byte is the least. zlib's inflate() of the system's zlib, on HEAD's
# commit in a small repository made as bench/quarvel_vs_git.sh makes its own; instructions by
# callgrind, counted inside inflate() only (the Huffman tables it builds included, and the first
# allocation of its window by the system's malloc).
#
#   bench/inflate_prefix.sh
set -euo pipefail
for tool in cc valgrind git python3; do
  command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
export GIT_AUTHOR_NAME=b GIT_AUTHOR_EMAIL=b@example.com GIT_COMMITTER_NAME=b GIT_COMMITTER_EMAIL=b@example.com
mkdir -p "$HOME"
git init -q -b main "$work/small"
git -C "$work/small" commit -q --allow-empty -m first
hex=$(git -C "$work/small" rev-parse HEAD)
object=$work/small/.git/objects/${hex:0:2}/${hex:2}

cat >"$work/prefix.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
int main(int argc, char** argv) {
  static unsigned char in[1 << 16], out[64];
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  size_t n = fread(in, 1, sizeof in, f);
  z_stream s;
  memset(&s, 0, sizeof s);
  if (inflateInit(&s) != Z_OK) return 1;
  s.next_in = in;
  s.avail_in = (uInt)n;
  s.next_out = out;
  s.avail_out = (uInt)atoi(argv[2]);
  int rc = inflate(&s, Z_NO_FLUSH);
  inflateEnd(&s);
  return rc == Z_OK || rc == Z_STREAM_END ? 0 : 1;
}
C
cc -O2 -o "$work/prefix" "$work/prefix.c" -lz

echo "object: $(stat -c %s "$object") bytes compressed ($(git -C "$work/small" cat-file -s HEAD) inflated)"
printf '%6s %14s\n' bytes instructions
for bytes in 32 12 1; do
  valgrind --tool=callgrind --toggle-collect=inflate --callgrind-out-file="$work/cg" \
    "$work/prefix" "$object" "$bytes" >/dev/null 2>&1
  printf '%6s %14s\n' "$bytes" "$(sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$work/cg" | head -n 1)"
done
