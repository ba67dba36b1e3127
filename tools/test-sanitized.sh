#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-asan/) and runs the wire-format, reply-decoding, image-loading and
# update-procedure suites under them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_SANITIZE=ON >/dev/null
cmake --build build-asan --target updater_tests
# JUCE keeps a few singletons alive until exit on purpose: report errors, not leaks.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  build-asan/bin/updater_tests \
    --gtest_filter='Convert87.*:CalcCrc32.*:SevenBitGroups.*:Requests.*:ReplyDecoder.*:MyMacUtility.*:PanelImageLoading.*:UpdateFixture.*:PanelFixture.*'
