# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# Through the USB MIDI device: the cable pulled during the Code packets (the
# gadget unbound) and plugged back; the device (the emulator, waiting with
# --reopen) keeps its half-written flash; a second start of the program repairs it.
if [ -n "${GADGET_RAWMIDI:-}" ] && [ -n "${GADGET_UDC:-}" ]; then
  echo "e2e: the USB cable pulled mid-update and plugged back ($port)"
  emulator_port=(--rawmidi "$GADGET_RAWMIDI_ID" --reopen)
  if check "emulator ready" start_emulator && check "updater window appears" start_app; then
    check "update started" start_update
    check "Code packets are being written" wait_for 120 code_packets_received 10
    echo "" > "$GADGET_UDC"                  # pull
    pulled=$SECONDS
    check "the emulator notices the device is gone" wait_for 20 grep -q "went away" "$work/emulator.out"
    # All the sends of the packet in flight (the build's facts), with room
    # for a slow guest's longer polls.
    check "one box follows" wait_for_box $((wait_packet_all_s * 6))
    echo "   box $((SECONDS - pulled)) s after the pull"
    check_error_box_then_exit
    echo "$GADGET_UDC_NAME" > "$GADGET_UDC"  # plug back
    check "the emulator has its device back" wait_for 30 grep -q "is back" "$work/emulator.out"
    check "the USB MIDI port is listed again" wait_for 30 port_listed
    update_in_window_succeeds
    check "the first update stopped during the Code packets" \
      test "$(awk '/^completion/ { n++ } END { print n + 0 }' "$work/log.txt")" -eq 1
  fi
  # shellcheck disable=SC2034  # the emulator's port for the cases after this one
  emulator_port=(--rawmidi "$GADGET_RAWMIDI_ID")   # its card number may have changed
fi
