#!/usr/bin/env bash
# Full-size updates through a real USB MIDI stack: a QEMU guest with a USB MIDI
# gadget (tests/vm/usb-midi-rig.sh) that the guest's snd-usb-audio
# enumerates like hardware; the device emulator answers on the gadget's side
# and the real updater, built with full-size FS and Main images (6,434,816 and
# 778,240 bytes: 1,761 full packets of 4,700 bytes on the wire), updates it.
# Then two such devices updated at once (tests/e2e/run-usb-bench.sh).
# Builds into build-usb/ (JUCE comes from ccache after tools/build.sh); needs
# build/ too (tools/build.sh).
#
# Full size only where it is the point: the window's updates (the whole one,
# and the one with lost replies and MIDI noise: 1,761 packets through the
# kernel's USB MIDI buffers) and the bench. The other cases (the cable
# pulled, the command line, the signals, and any new one) go through the same
# USB MIDI device with the shipped images of build/: the same program, a
# twelfth of the packets (a whole update of full-size images took 2 to 2.5
# minutes in this guest beside other work).
set -euo pipefail
cd "$(dirname "$0")/../.."
rig=tests/vm/usb-midi-rig.sh
[ -x "$rig" ] || { echo "e2e-usb: $rig not found" >&2; exit 1; }
tests/e2e/install-vm-packages.sh

# The updater built to ship full-size images (FS and Main fill their regions).
mkdir -p build-usb/full-size-images
c++ -std=c++17 -O2 -o build-usb/make_placeholder_images tools/make_placeholder_images.cpp
build-usb/make_placeholder_images build-usb/full-size-images full
cmake -S . -B build-usb -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DUPDATER_IMAGE_DIR="$PWD/build-usb/full-size-images" >/dev/null
cmake --build build-usb --target YorlUpdater device-emulator program-facts program-windows

status=0
# -t: ceilings for a hung guest, sized for a busy host (a quiet one needs
# about 10 and 4 min).
full_size_cases='10-*'
[ -x build/bin/YorlUpdater ] || { echo "e2e-usb: no build/ (tools/test.sh)" >&2; exit 1; }
# shellcheck disable=SC2016  # expanded in the guest
"$rig" -t 3600 -- bash -c 'status=0
  E2E_CASES=$1 tests/e2e/run.sh build-usb || status=1
  E2E_SKIP_CASES=$1 tests/e2e/run.sh build || status=1
  exit $status' _ "$full_size_cases" || status=$?
# Two USB MIDI devices at once (two gadgets on two device controllers).
"$rig" -G 2 -t 1800 -- tests/e2e/run-usb-bench.sh build-usb || status=$?
exit $status
