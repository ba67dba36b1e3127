# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# Behind a USB-to-DIN interface with a 1,024-byte buffer that drops what comes
# faster than the cable carries it (the emulator plays it): with no option,
# the first full Code packet arrives broken twice at full speed, then the
# update sends no faster than 3,000 bytes a second, says so in one line and
# in its log, and every packet after arrives whole. The whole update would
# take minutes at DIN speed: once the rate found has carried a few packets,
# Ctrl-C ends it (the unit tests update through such interfaces to the end
# on simulated time).
whole_code_packets_at_least() { # count
  local whole
  whole=$(grep -cs '^code .* status 0$' "$work/log.txt") || whole=0
  [ "${whole:-0}" -ge "$1" ]
}
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  echo "e2e: command line behind an interface that drops bytes of long messages ($port)"
  if check "emulator ports appear" start_emulator --link-rate din --link-buffer 1024; then
    rm -rf "$XDG_STATE_HOME"
    env -u DISPLAY "$app" --update --port "$port" >"$work/dropping.out" 2>"$work/dropping.err" & cli_pid=$!
    check "packets get through at the rate found" wait_for 120 whole_code_packets_at_least 3
    kill -INT "$cli_pid"; wait "$cli_pid"; rc=$?
    grep '^Sending' "$work/dropping.out" | sed 's/^/   /'
    check "interrupted by Ctrl-C (status 130, was $rc)" test "$rc" -eq 130
    check "one line says the new rate and why" \
      test "$(grep -c '^Sending no faster than 3000 bytes a second from now on:$' "$work/dropping.out")" -eq 1
    stop_emulator
    check "the first full packet broken twice at full speed, then whole" \
      test "$(awk '$1 == "code" { print ($NF == "lost") ? "broken" : "whole" }' "$work/log.txt" | head -n 3 | tr '\n' ' ')" \
      = "broken broken whole "
    check "nothing broken once the rate was found" test "$(grep -c ' lost$' "$work/log.txt")" -eq 2
    logfile=$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | head -n 1)
    check "the update log records the rate" grep -q ' send rate 3000 bytes/s (was unpaced): 2 sends of a ' "$logfile"
  fi
fi
