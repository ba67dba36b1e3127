#!/usr/bin/env bash
# The checked builds: everything, JUCE included, built once more with a
# sanitizer, and the unit tests and the tests that run the demo (a bench of
# eight units among them) run under it. Any report fails the run, however the
# test that caused it ended.
#   thread   ThreadSanitizer (build-tsan/)
#   address  AddressSanitizer with LeakSanitizer, and UndefinedBehaviorSanitizer,
#            built by clang with the fuzz targets (build-asan/)
# Suppressions (tests/sanitizers/) name only code that is neither ours nor the
# JUCE we compile, each entry with why. Both builds (CMakePresets.json) keep
# line tables and function names (-g1), all a report's stacks need: full debug
# information made each source a fifth slower to compile.
#
# usage: tools/sanitize.sh thread|address [ctest options...]
# (SANITIZE_BUILD names another build folder.)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
shift || true
# Only what the tests below run: the unit tests, the demo (with its console
# twin's sources), the emulator, whose --check-flash judges a saved flash, and
# the program's facts for the scripts (bin/program-facts.sh) and the finder of
# a program's boxes and menus that the window scripts use (with the windows
# its own test opens). The address build is clang's and holds the fuzz targets
# too (tools/fuzz.sh runs them), so that one build of everything serves both.
targets=(updater_tests updater-demo device-emulator program-facts program-windows open-windows)
case $kind in
  thread)
    build=${SANITIZE_BUILD:-build-tsan}
    tools/install-deps.sh
    cmake --preset thread -B "$build" >/dev/null ;;
  address)
    build=${SANITIZE_BUILD:-build-asan}
    tools/install-deps.sh clang
    cmake --preset address -B "$build" >/dev/null
    targets+=(fuzz_targets) ;;
  *) echo "usage: tools/sanitize.sh thread|address [ctest options...]" >&2; exit 2 ;;
esac
cmake --build "$build" --target "${targets[@]}"

reports=$(mktemp -d)
chmod 1777 "$reports"   # a test runs the demo as another user too
trap 'rm -rf "$reports"' EXIT
supp=$PWD/tests/sanitizers
case $kind in
  thread)
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp log_path=$reports/report second_deadlock_stack=1 history_size=4" ;;
  address)
    export ASAN_OPTIONS="detect_leaks=1 log_path=$reports/report"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 log_path=$reports/report" ;;
esac

# By their ctest labels (tests/CMakeLists.txt): the tests labelled "release"
# need what this build leaves out (the program itself, the package, valgrind)
# or check a build of their own, and run in tools/test.sh. Those labelled
# "window" open windows: JUCE loads the X11 libraries itself (dlopen) and
# unloads them at its end, so what those libraries keep until exit is
# reported as leaks from an unknown module that no suppression can name.
# LeakSanitizer is off for these alone; every other check stays on.
status=0
run_ctest() { # ctest options...
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    ctest --test-dir "$build" --output-on-failure --timeout 900 -j 2 "$@" || status=$?
}
if [ "$kind" = address ]; then
  run_ctest -LE 'release|window' "$@"
  ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" run_ctest -L window -LE release "$@"
else
  run_ctest -LE release "$@"
fi

count=$(find "$reports" -type f | wc -l)
if [ "$count" -gt 0 ]; then
  for report in "$reports"/*; do echo "== $report"; cat "$report"; done
  echo "sanitize ($kind): $count report(s)"
  exit 1
fi
echo "sanitize ($kind): no reports"
exit "$status"
