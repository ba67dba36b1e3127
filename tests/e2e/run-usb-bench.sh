#!/usr/bin/env bash
# Several USB MIDI devices updated at once, as a bench of real units: inside
# tests/vm/usb-midi-rig.sh -G 2 (two USB MIDI gadgets on two device
# controllers, enumerated by the guest's own snd-usb-audio), a device emulator
# answers on each gadget's raw MIDI side and the updater, built with
# full-size images, finds both through the kernel's USB MIDI driver and
# updates them at once (--update --all --json). Each flash must then hold the
# images and the kernel log show no output overrun. One gadget updated alone
# first gives the wall time the two are held against.
# usage: tests/e2e/run-usb-bench.sh [build folder]    exit status: 0 passed, 1 a failure
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build-usb}")
app=$build/bin/YorlUpdater
emulator=$build/bin/device-emulator
images=$build/share/yorl-updater/firmware
[ -n "${GADGET_RAWMIDI_2:-}" ] || { echo "usb-bench: needs two gadgets (usb-midi-rig.sh -G 2)"; exit 1; }

work=$(mktemp -d)
export XDG_STATE_HOME=$work/state
passed=0 failed=0
cleanup() { for pid in ${unit_pids[@]+"${unit_pids[@]}"}; do kill "$pid" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
flash=$work/flash.bin
. tests/support/checks.sh
load_program_facts "$build/bin" || exit 1
# start_units, stop_units, unit_holds_images: unit N on gadget N
# shellcheck source=tests/e2e/lib.sh
. tests/e2e/lib.sh
ms_now() { date +%s%3N; }

echo "usb-bench: one gadget's device alone (the other gadget answers nothing)"
if check "its emulator is ready" start_units 1; then
  start=$(ms_now)
  "$app" --update >"$work/one.out" 2>&1; rc=$?
  one_ms=$(($(ms_now) - start))
  check "--update finds it and completes (status $rc, $one_ms ms)" test "$rc" -eq 0
  stop_units
  check "its flash holds the full-size images" unit_holds_images 1
fi

echo "usb-bench: both gadgets' devices at once"
if check "both emulators are ready" start_units 2; then
  start=$(ms_now)
  "$app" --update --all --json >"$work/all.jsonl" 2>"$work/all.err"; rc=$?
  both_ms=$(($(ms_now) - start))
  tail -n 6 "$work/all.err" | sed 's/^/   /'
  check "--update --all completes on both (status $rc, $both_ms ms)" test "$rc" -eq 0
  check "two records, each completed" \
    test "$(jq -r --arg completed "$text_completed" 'select(.status == 0 and .result == $completed) | .unit' "$work/all.jsonl" | tr '\n' ' ')" = "1 2 "
  # The two devices' ports have the same name (the same make): their ids tell them apart.
  check "the records name two different devices" test "$(jq -r '.input_id' "$work/all.jsonl" | sort -u | wc -l)" -eq 2
  stop_units
  for n in 1 2; do check "gadget $n's device holds the full-size images" unit_holds_images "$n"; done
  check "no MIDI output buffer overrun in the kernel log" bash -c '! dmesg | grep -q "output buffer overrun"'
  if [ -n "${one_ms:-}" ]; then
    echo "   wall time: one device $one_ms ms, two at once $both_ms ms," \
         "ratio $(awk -v b="$both_ms" -v o="$one_ms" 'BEGIN { printf "%.2f", b / o }')"
  fi
fi

printf "usb-bench: "; finish
