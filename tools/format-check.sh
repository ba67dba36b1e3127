#!/usr/bin/env bash
# Checks that every C and C++ source of the tree follows the house style
# (.clang-format), ignoring differences in white space alone (tools/format_check.py
# says which pass). The whole tree takes about a second, so a submission of
# any number of commits is checked whole.
#
# usage: tools/format-check.sh [FILE...]
#   To apply the style to a file: clang-format -i FILE (keep what is only
#   alignment by hand).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh clang
exec python3 tools/format_check.py "$@"
