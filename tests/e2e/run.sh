#!/usr/bin/env bash
# End to end over real MIDI, as a user runs it: the stand-alone device emulator
# on virtual ALSA sequencer ports, the real updater under X, its two lists set to
# the emulator's ports and Execute pressed with xdotool, the message box
# dismissed, Exit clicked; then the emulator's flash is checked against the
# images the build ships. Needs a Linux machine with the ALSA sequencer
# (/dev/snd/seq), and xdotool, xvfb, jq, imagemagick and tesseract; CI runs it
# in a QEMU guest (tests/e2e/run-in-vm.sh).
#
# Inside tests/vm/usb-midi-rig.sh (GADGET_RAWMIDI and HOST_SEQ set) the
# device is a USB MIDI device instead: the emulator answers on the gadget's raw
# MIDI side and the updater talks to the USB device's sequencer port through the
# kernel's USB MIDI stack; the kernel log must then show no output overrun
# (tests/e2e/run-usb-in-vm.sh).
#
# usage: tests/e2e/run.sh [build folder]     exit status: 0 all passed, 1 a failure, 77 no ALSA sequencer
#   E2E_CASES=PATTERN runs only the cases (tests/e2e/cases/) whose names match
#   E2E_SKIP_CASES=PATTERN leaves out the cases whose names match
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build}")
app=$build/bin/YorlUpdater
emulator=$build/bin/device-emulator
images=$build/share/yorl-updater/firmware

[ -e /dev/snd/seq ] || { echo "e2e: no ALSA sequencer (/dev/snd/seq): skipped"; exit 77; }
for tool in xdotool jq import tesseract; do
  command -v $tool >/dev/null || { echo "e2e: $tool is missing"; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build"
fi

work=$(mktemp -d)
export XDG_STATE_HOME=$work/state   # the updater's logs
# Screenshots of failing steps, kept in the build folder (which the guest
# shares with the host).
export TEST_ARTIFACTS=${TEST_ARTIFACTS:-$build/test-artifacts/e2e}
passed=0 failed=0
emulator_pid='' app_pid=''
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null
  for pid in ${unit_pids[@]+"${unit_pids[@]}"}; do kill "$pid" 2>/dev/null; done   # a bench's (start_units)
  rm -rf "$work"
}
trap cleanup EXIT

# check, wait_for and what the emulator's $flash holds (check_flash_holds_images, region_state)
flash=$work/flash.bin
. tests/support/checks.sh
load_program_facts "$build/bin" || exit 1

# shellcheck source=tests/e2e/lib.sh
. tests/e2e/lib.sh

# The cases, in the order of their names (tests/e2e/cases/NN-what.sh); E2E_CASES
# picks some by a pattern of their names ("70-*", "[17]0-*").
# Each case's time is printed when it ends (CI's budget: docs/ci-times.md).
for case_file in tests/e2e/cases/${E2E_CASES:-*}.sh; do
  [ -f "$case_file" ] || { echo "e2e: no case tests/e2e/cases/${E2E_CASES:-*}.sh"; exit 1; }
  # shellcheck disable=SC2053  # a pattern, as E2E_CASES is
  [ -n "${E2E_SKIP_CASES:-}" ] && [[ $(basename "$case_file" .sh) == $E2E_SKIP_CASES ]] && continue
  case_started=$SECONDS
  # shellcheck source=/dev/null
  . "$case_file"
  echo "e2e: $(basename "$case_file" .sh) took $((SECONDS - case_started)) s"
done

finish
