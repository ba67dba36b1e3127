# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# The device goes away mid-update (its ports vanish, as when a USB cable is
# pulled) and comes back keeping its half-written flash; the program shows one
# timeout box and quits cleanly; started again, it repairs the device.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  echo "e2e: the device goes away mid-update and comes back ($port)"
  # 300 ms a reply: 26 s of Code packets before Main's, time enough for a
  # busy machine to see the fifth and take the device away.
  if check "emulator ports appear" start_emulator --delay 300 && check "updater window appears" start_app; then
    check "update started" start_update
    # Gone in the middle of the first image's Code packets (FS: 74 of them).
    check "Code packets are being written" wait_for 120 code_packets_received 5
    stop_emulator                          # the ports vanish; the flash is what the device keeps
    cp "$work/flash.bin" "$work/kept.bin"
    fs_state=$(region_state FS)
    echo "   device gone after $(grep -c '^code' "$work/log.txt") Code packets; FS: $fs_state"
    check "Main was erased and is not written" test "$(region_state Main)" = "erased"
    check "Code packets had been written (FS: $fs_state)" bash -c '[[ $1 == "holds the first "* ]]' _ "$fs_state"
    # (All the sends of the packet in flight, each waited for as long as a
    # full packet may need on the slowest MIDI cable: the build's facts, with
    # room for a slow guest's longer polls.)
    check "one box follows" wait_for_box $((wait_packet_all_s * 6))
    check_error_box_then_exit
    if check "the device comes back with the flash it kept" start_emulator --flash-in "$work/kept.bin"; then
      update_in_window_succeeds
    fi
  fi

  # Gone while the program is idle: Execute with the stale choice says so at once.
  echo "e2e: the device goes away before Execute ($port)"
  if check "emulator ports appear" start_emulator && check "updater window appears" start_app; then
    input=$(port_index -i "$port"); output=$(port_index -o "$port")
    if check "the Input Device list shows \"$port\"" choose input_list "$input" "$(port_names -i | wc -l)" "$port" \
       && check "the Output Device list shows \"$port\"" choose output_list "$output" "$(port_names -o | wc -l)" "$port"; then
      stop_emulator
      # The box comes at once: opening the vanished port fails (the ceiling
      # is for a slow guest; an update that started would wait
      # $wait_request_s s for the Identity reply).
      check "Execute takes the click" press_execute
      check "a box, not an update" wait_for 30 box_shown
      check_error_box_then_exit
    fi
  fi
fi
