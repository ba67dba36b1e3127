# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# Updates through the window: a whole update, one with lost replies and MIDI
# noise, late replies and a lost packet, a device not in its update mode.
successful_update "whole update"
# Two lost replies to the third packet (resent after its wait each) and unrelated
# notes and SysEx from the device before the first replies.
successful_update "update with lost replies and MIDI noise" --faults "drop:code#3x2,noise:any#1x6"
check "the third packet was resent after two lost replies" \
  test "$(grep -c '^code 0x1df000 4096 status -1 dropped' "$work/log.txt")" -eq 2

# Over virtual ports only (the USB case already moves two full-size images):
# the fifth packet's reply comes half a second after its wait (the build's
# facts: a poll of 1 ms each) and the resend; the resend's reply a fifth of a
# second after its own; the next packet is lost on the way. Neither late
# reply may be taken for that packet: it must be sent again and the flash
# must hold every image.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  successful_update "update with late replies and a lost packet" \
    --faults "delay:code#5=$((wait_packet_polls + 500)),delay:code#6=$((wait_packet_polls + 200)),lose:code#7"
  # (How many ms a wait's polls take depends on the machine: in a slow guest
  # the fifth packet's reply may still be in time; the lost packet is then a
  # later one. Either way it must have been sent again and written.)
  lost=$(awk '/ lost/ { print $2; exit }' "$work/log.txt")
  check "a packet was lost, then sent again and written ($lost)" \
    test -n "$lost" -a "$(grep -c "^code $lost 4096 status 0" "$work/log.txt")" -eq 1
  echo "   the device's requests around them:"
  grep '^code 0x1e[0-3]000 ' "$work/log.txt" | sed 's/^/     /'
fi

echo "e2e: device not in its update mode ($port)"
if check "emulator ports appear" start_emulator --not-in-update-mode && check "updater window appears" start_app; then
  check "update ends with a message box" run_update
  check_after $? "the box is titled $text_error_title" test "${box_title-}" = "$text_error_title"
  check "Exit quits cleanly" quit_with_exit
  stop_emulator
  check "update-mode request answered with status 11" log_has "^update-mode .* status 11"
  check_after $? "no erase received" bash -c "! grep -q '^erase' '$work/log.txt'"
fi
