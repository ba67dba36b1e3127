# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# A device that takes 3.5 s for a packet, whatever its size: the waits cover
# the slowest reply it has given, so its short packet (whose own wait is
# shorter) is not sent twice. Packets 70 to 75: FS's last full ones, its
# short last one (992 bytes) and MAIN_INFO's; six of them keep the case at
# some 20 s over real ALSA.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  cli_update_every_packet_once "command line update, a device answering packets 3.5 s late" \
    --delay 0 --faults 'delay:code#70x6=3500' \
    && check "completion received" log_has "^completion "
fi
