#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/) of the AddressSanitizer build for a while each,
# starting from the seed corpora in fuzz/corpus (which hold the regression
# cases of earlier findings too). What a run finds is kept in
# build-asan/fuzz-findings/ and fails the script; what it learns (new inputs)
# stays in build-asan/fuzz-corpus/ for the next run.
#
# usage: tools/fuzz.sh [SECONDS per target] [TARGET...]
#   targets: replies command-line image-folder port-names sysex (all by default)
# (SANITIZE_BUILD names another build folder.)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(replies command-line image-folder port-names sysex)
build=${SANITIZE_BUILD:-build-asan}

tools/install-deps.sh clang
cmake --preset address -B "$build" >/dev/null
cmake --build "$build" --target fuzz_targets

findings=$PWD/$build/fuzz-findings
mkdir -p "$findings"
# One input may not take more than 60 s (a hang is a finding too). Leaks are
# looked for at the end of each input, as the sanitized tests do.
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
status=0
for target in "${targets[@]}"; do
  corpus=$PWD/$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  echo "fuzz: $target for $seconds s" >&2
  log=$(mktemp)
  if ! "$build/bin/fuzz-$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target found a fault; the input is in $findings" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | sed "s/^/fuzz: $target /" >&2
  fi
  rm -f "$log"
done
exit "$status"
