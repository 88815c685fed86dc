#!/bin/sh
# Builds the repositories the HEAD benchmark reads, under bench/fixtures/ (git-ignored):
#   small/  one commit, loose objects, HEAD -> refs/heads/main (a loose ref)
#   refs/   1,000,000 refs in a sorted packed-refs (~65 MB); HEAD's branch exists only there
#   pack/   one pack of 200,000 commits (600,000 objects) made by git fast-import; HEAD is
#           detached at an annotated tag's id (the tag points to a commit deep inside)
#   sections/  one commit; its configuration holds 1,000 [branch "..."] sections (~68 KB)
#   includes/  one commit; its configuration includes 1,000 small files, one section each
# Usage: bench/make_fixtures.sh [--force]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/fixtures"
[ "${1:-}" = "--force" ] && rm -rf "$out"
mkdir -p "$out"

export GIT_CONFIG_NOSYSTEM=1 HOME="$out/home" LC_ALL=C TZ=UTC
export GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@example.com
export GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@example.com
export GIT_AUTHOR_DATE=2020-01-01T00:00:00Z GIT_COMMITTER_DATE=2020-01-01T00:00:00Z
mkdir -p "$HOME"

if [ ! -d "$out/small" ]; then
  git init -q -b main "$out/small"
  echo hello > "$out/small/README"
  git -C "$out/small" add README
  git -C "$out/small" commit -q -m first
fi

if [ ! -d "$out/refs" ]; then
  git init -q -b main "$out/refs"
  echo hello > "$out/refs/README"
  git -C "$out/refs" add README
  git -C "$out/refs" commit -q -m first
  id=$(git -C "$out/refs" rev-parse HEAD)
  {
    echo "# pack-refs with: peeled fully-peeled sorted "
    python3 - "$id" <<'PY' | sort
import sys
oid = sys.argv[1]
w = sys.stdout.write
w(f"{oid} refs/heads/main\n")
for i in range(999_999):
    w(f"{oid} refs/heads/feature/b{i:07d}\n")
PY
  } > "$out/refs/.git/packed-refs"
  rm -f "$out/refs/.git/refs/heads/main"
  git -C "$out/refs" remote add origin https://github.com/owner/refs.git
  git -C "$out/refs" rev-parse --verify -q HEAD >/dev/null
fi

if [ ! -d "$out/pack" ]; then
  git init -q -b main "$out/pack"
  python3 - <<'PY' | git -C "$out/pack" fast-import --quiet
import sys
w = sys.stdout.write
commits = 200_000
for i in range(1, commits + 1):
    data = f"content of revision {i}\n"
    msg = f"commit {i}\n"
    w(f"blob\nmark :{2 * i - 1}\ndata {len(data)}\n{data}\n")
    w(f"commit refs/heads/main\nmark :{2 * i}\n")
    w(f"author Bench <bench@example.com> {1577836800 + i} +0000\n")
    w(f"committer Bench <bench@example.com> {1577836800 + i} +0000\n")
    w(f"data {len(msg)}\n{msg}")
    if i > 1:
        w(f"from :{2 * i - 2}\n")
    w(f"M 100644 :{2 * i - 1} file.txt\n\n")
    if i == commits // 2:
        tag = "release in the middle of history\n"
        w(f"tag deep\nfrom :{2 * i}\ntagger Bench <bench@example.com> 1577836800 +0000\n")
        w(f"data {len(tag)}\n{tag}\n")
PY
  # git update-ref refuses a non-commit in HEAD; the file is written directly.
  git -C "$out/pack" remote add origin https://github.com/owner/pack.git
  tag=$(git -C "$out/pack" rev-parse refs/tags/deep)
  echo "$tag" >"$out/pack/.git/HEAD"
fi

if [ ! -d "$out/sections" ]; then
  git init -q -b main "$out/sections"
  git -C "$out/sections" commit -q --allow-empty -m first
  git -C "$out/sections" remote add origin https://github.com/owner/sections.git
  python3 - >>"$out/sections/.git/config" <<'PY'
import sys
for i in range(1000):
    sys.stdout.write(f'[branch "feature/b{i:07d}"]\n\tremote = origin\n'
                     f'\tmerge = refs/heads/feature/b{i:07d}\n')
PY
fi

if [ ! -d "$out/includes" ]; then
  git init -q -b main "$out/includes"
  git -C "$out/includes" commit -q --allow-empty -m first
  git -C "$out/includes" remote add origin https://github.com/owner/includes.git
  mkdir -p "$out/includes/.git/inc"
  python3 - "$out/includes/.git" <<'PY'
import sys
gd = sys.argv[1]
with open(f"{gd}/config", "a") as config:
    config.write("[include]\n")
    for i in range(1000):
        config.write(f"\tpath = inc/{i:04d}.cfg\n")
        with open(f"{gd}/inc/{i:04d}.cfg", "w") as f:
            f.write(f'[branch "feature/b{i:07d}"]\n\tremote = origin\n'
                    f'\tmerge = refs/heads/feature/b{i:07d}\n')
PY
fi

for r in small refs pack sections includes; do
  printf '%s: HEAD^{} = %s\n' "$r" "$(git -C "$out/$r" rev-parse 'HEAD^{}')"
done
git -C "$out/pack" count-objects -v | grep -E '^(count|in-pack|size-pack):'
ls -l "$out/refs/.git/packed-refs"
