#!/usr/bin/env bash
# Builds everything (Release, in build/: tools/build.sh) and runs all tests;
# the GUI tests run under a virtual X display. Exits non-zero when any test
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure --timeout 300 -j 2
