#!/usr/bin/env bash
# Runs Debian's shellcheck (with .shellcheckrc) over every shell script in the tree:
# the *.sh files and those whose first line names sh or bash. Any finding
# fails.
#
# usage: tools/shellcheck.sh [FILE...]   (every script by default)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh clang
if [ $# -gt 0 ]; then
  scripts=("$@")
else
  scripts=()
  while IFS= read -r file; do
    case $file in
      *.sh) scripts+=("$file") ;;
      *) head -n 1 "$file" 2>/dev/null | grep -qE '^#!.*\b(ba|da)?sh\b' && scripts+=("$file") ;;
    esac
  done < <(git ls-files)
fi
shellcheck -x "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts, no findings" >&2
