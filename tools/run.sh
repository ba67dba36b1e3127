#!/usr/bin/env bash
# Builds the updater (Release, in build/) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target YorlUpdater
exec build/bin/YorlUpdater "$@"
