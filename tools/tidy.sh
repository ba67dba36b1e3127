#!/usr/bin/env bash
# clang-tidy (.clang-tidy: the bugprone, concurrency and performance checks)
# over our sources, with the compile commands of the clang build
# (build-asan/, made by tools/sanitize.sh address). Any finding fails.
#
# usage: tools/tidy.sh [FILE...]   (all of our sources by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD:-build-asan}
tools/install-deps.sh clang
cmake --preset address -B "$build" >/dev/null
# The generated header the sources include.
cmake --build "$build" --target firmware_images >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  # Every source the build compiles that lies in one of our folders, the ones
  # .clang-tidy names (its HeaderFilterRegex, the one list of them): not the
  # tests, the tools' generator or JUCE.
  folders=$(sed -n "s|^HeaderFilterRegex: '/(\(.*\))/'$|\1|p" .clang-tidy)
  [ -n "$folders" ] || { echo "tidy: no folder list in .clang-tidy's HeaderFilterRegex" >&2; exit 1; }
  mapfile -t files < <(jq -r '.[].file' "$build/compile_commands.json" | sed "s|^$PWD/||" \
                       | grep -E "^($folders)/[^/]*\.cpp$" | sort -u)
fi
log=$(mktemp) commands=$(mktemp -d)
trap 'rm -rf "$log" "$commands"' EXIT
# The build's compile commands without its precompiled JUCE headers: each
# source is read as it stands, with the headers it includes itself (and a
# precompiled header is the compiler's, which this build may not have made yet).
jq 'map(select(.file | endswith("/cmake_pch.hxx.cxx") | not) | .command |= gsub(" -Winvalid-pch -Xclang -include-pch -Xclang [^ ]+ -Xclang -include -Xclang [^ ]+/cmake_pch\\.hxx"; ""))' \
  "$build/compile_commands.json" >"$commands/compile_commands.json"
if grep -q 'cmake_pch' "$commands/compile_commands.json"; then
  echo "tidy: the compile commands still name a precompiled header" >&2; exit 1
fi
status=0
run-clang-tidy -quiet -p "$commands" -j "$(nproc)" "${files[@]/#/$PWD/}" >"$log" 2>&1 || status=$?
# The findings, without clang-tidy's counts of what it left out (JUCE's).
grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' \
  -e '^[0-9]* warnings\? treated as errors' "$log" || true
[ "$status" -eq 0 ] && echo "tidy: no findings in ${#files[@]} files" >&2
exit "$status"
