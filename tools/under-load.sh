#!/usr/bin/env bash
# Runs a command with every core kept busy beside it (stress-ng, one CPU
# worker per core), as on a shared CI machine or a laptop doing other work:
# the tests must hold there too. Prints the command's time and exits with its
# status.
# usage: tools/under-load.sh COMMAND [ARG...]     e.g. tools/under-load.sh tools/test.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
[ $# -gt 0 ] || { echo "usage: tools/under-load.sh COMMAND [ARG...]" >&2; exit 2; }
tools/install-deps.sh load || exit 1
stress-ng --cpu "$(nproc)" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT
start=$SECONDS
"$@"; status=$?
echo "under-load: '$*' took $((SECONDS - start)) s with $(nproc) busy cores beside it, status $status" >&2
exit "$status"
