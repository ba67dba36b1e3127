#!/usr/bin/env bash
# Runs tests/e2e/run.sh inside a throw-away QEMU guest that has the ALSA
# sequencer, for machines (like CI's) whose kernel has no sound support.
# Needs a build in build/ (tools/test.sh); the guest is tests/vm/run-in-alsa-vm.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
vm=tests/vm/run-in-alsa-vm.sh
[ -x "$vm" ] || { echo "e2e: $vm not found" >&2; exit 1; }
tests/e2e/install-vm-packages.sh

# One virtual MIDI client besides the emulator: the sequencer's "Midi Through".
# -t: a ceiling for a hung guest, sized for a busy host (a quiet one needs about 5 min).
# 3G: the bench of 32 units (32 emulators beside the updater) uses about
# 800 MiB of it; E2E_BENCH_UNITS asks for another size.
exec "$vm" -x -V 0 -T 1 -m 3G -t 2400 ${E2E_BENCH_UNITS:+-e "E2E_BENCH_UNITS=$E2E_BENCH_UNITS"} \
  ${E2E_CASES:+-e "E2E_CASES=$E2E_CASES"} -- tests/e2e/run.sh build
