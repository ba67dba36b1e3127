#!/usr/bin/env bash
# Builds the updater (Release, in build/) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build build --target YorlUpdater
exec build/bin/YorlUpdater "$@"
