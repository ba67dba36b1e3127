#!/usr/bin/env bash
# Builds the updater demo (the updater on an emulated device in the same
# process) and starts it; arguments go to the demo (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build build --target updater-demo
exec build/bin/updater-demo "$@"
