#!/usr/bin/env bash
# Builds everything (Release, in build/): the program, its tests and tools.
# tools/test.sh runs the tests on it; CI starts its guests from it while the
# tests run beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build build
