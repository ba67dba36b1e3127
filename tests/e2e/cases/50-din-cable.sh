# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# Behind a classic DIN MIDI cable (the emulator makes each request and reply
# cross at 3,125 bytes a second: a full Code packet needs 1.5 s), a device that
# refuses a second copy of a packet: every request goes once, nothing is lost
# or refused, the flash holds the images.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  cli_update_every_packet_once "command line update over a DIN-speed cable, strict device" --strict --link-rate din
fi
