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
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUPDATER_SANITIZER=address -DUPDATER_FUZZING=ON >/dev/null
# The generated header the sources include.
cmake --build "$build" --target firmware_images >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'app/*.cpp' 'cli/*.cpp' 'codec/*.cpp' 'device/*.cpp' 'emulator/*.cpp' \
                                    'lookandfeel/*.cpp' 'midi/*.cpp' 'panel/*.cpp' 'resources/*.cpp' 'system/*.cpp' \
                                    'demo/*.cpp' 'benchmarks/*.cpp' 'fuzz/*.cpp')
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]/#/$PWD/}" >"$log" 2>&1 || status=$?
# The findings, without clang-tidy's counts of what it left out (JUCE's).
grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' \
  -e '^[0-9]* warnings\? treated as errors' "$log" || true
[ "$status" -eq 0 ] && echo "tidy: no findings in ${#files[@]} files" >&2
exit "$status"
