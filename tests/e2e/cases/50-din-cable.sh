# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# Behind a classic DIN MIDI cable (the emulator makes each request and reply
# cross at 3,125 bytes a second: a full Code packet needs 1.5 s), a device that
# refuses a second copy of a packet: every request goes once, nothing is lost
# or refused, the flash holds the images.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  echo "e2e: command line update over a DIN-speed cable, strict device ($port)"
  if check "emulator ports appear" start_emulator --strict --link-rate din; then
    env -u DISPLAY "$app" --update --port "$port" >"$work/din.out" 2>"$work/din.err"; rc=$?
    tail -n 3 "$work/din.out" | sed 's/^/   /'
    check "exit status 0 (was $rc)" test "$rc" -eq 0
    stop_emulator
    check_flash_holds_images
    check_every_packet_once_accepted
  fi
fi
