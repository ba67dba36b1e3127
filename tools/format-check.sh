#!/usr/bin/env bash
# Checks that the lines a change touches follow the house style (.clang-format):
# only those lines, so that the rest of a file stays as it is. Differences in
# the amount of white space only (a line broken or a table aligned by hand,
# JUCE's indented "#if") are the writer's choice and pass; anything else
# clang-format would change (a missing space before an argument list or after
# "!", a pointer's star on the wrong side, ...) is printed and fails.
#
# usage: tools/format-check.sh [BASE]
#   BASE: the commit the change starts from; by default the one before HEAD
#   (CI checks the last commit). Uncommitted changes are checked too.
#   To apply the style to your changes: git clang-format BASE
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh clang
base=${1:-HEAD~1}
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "format-check: no commit '$base' to compare with; nothing checked" >&2
  exit 0
fi
patch=$(mktemp)
trap 'rm -f "$patch"' EXIT
git diff -U0 --no-color "$base" -- '*.c' '*.cpp' '*.h' ':!tests/vm' | clang-format-diff -p1 >"$patch" || true
python3 - "$patch" "$base" <<'PY'
import re, sys
patch, base = sys.argv[1], sys.argv[2]
def squeeze(lines):
    return re.sub(r"\s+", " ", " ".join(lines)).strip()
failed, file, hunk = [], None, None
def close():
    if hunk and squeeze(hunk["-"]) != squeeze(hunk["+"]):
        failed.append((file, hunk))
for line in open(patch, encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("+++ "):
        close(); hunk = None
        file = line[4:].split("\t")[0].removeprefix("b/")
    elif line.startswith("--- "):
        continue
    elif line.startswith("@@"):
        close(); hunk = {"at": line, "-": [], "+": []}
    elif hunk is not None and line[:1] in "-+":
        hunk[line[0]].append(line[1:])
close()
for file, hunk in failed:
    print(f"{file} {hunk['at']}")
    for sign in "-+":
        for text in hunk[sign]:
            print(f"{sign}{text}")
if failed:
    print(f"format-check: {len(failed)} change(s) since {base} differ from .clang-format by more than white space "
          f"(git clang-format {base} applies it)", file=sys.stderr)
    sys.exit(1)
print(f"format-check: the lines changed since {base} follow .clang-format", file=sys.stderr)
PY
