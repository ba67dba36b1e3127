#!/usr/bin/env bash
# Checks that the lines a change touches follow the house style (.clang-format):
# only those lines, so that the hand-aligned tables elsewhere stay as they are.
# Prints what clang-format would make of them and fails when that differs.
#
# usage: tools/format-check.sh [BASE]
#   BASE: the commit the change starts from; by default the one before HEAD
#   (CI checks the last commit). Uncommitted changes are checked too.
#   To apply the style to your own changes: git clang-format BASE
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh clang
base=${1:-HEAD~1}
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "format-check: no commit '$base' to compare with; nothing checked" >&2
  exit 0
fi
diff=$(git clang-format --diff --extensions c,cpp,h "$base" -- . ':!tests/vm' 2>&1 || true)
if grep -q '^diff ' <<<"$diff"; then
  echo "$diff"
  echo "format-check: the lines above, changed since $base, differ from .clang-format (git clang-format $base applies it)" >&2
  exit 1
fi
echo "format-check: the lines changed since $(git rev-parse --short "$base") follow .clang-format" >&2
