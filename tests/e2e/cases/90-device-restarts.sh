# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# The device stopped at a point of an update and started again with the flash
# it kept: the emulator's "kill" fault saves its flash as the request arrives
# and ends its program hard; it is started again from that flash (back out of
# update mode). The cut run never says "completed", tells what it knows, and a
# second update repairs the device. On virtual ports the updater cannot reach
# the device's new ports, so the cut run is ended with Ctrl-C (its time-outs
# are the unit tests' sweep, on simulated time); over USB the port stays, and
# the resent packet meets the device out of update mode.

emulator_gone() { ! kill -0 "$emulator_pid" 2>/dev/null; }
update_log() { find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | head -n 1; }

cut_then_repair() { # where, fault rule, "interrupt" or the cut run's exit status
  local where=$1 rule=$2 ends=$3 rc cli_pid
  echo "e2e: the device stops $where and starts again through the $device ($port)"
  check "emulator ports appear" start_emulator --delay 0 --faults "$rule" || return
  rm -rf "$XDG_STATE_HOME"
  env -u DISPLAY "$app" --update --port "$port" --json >"$work/cut.out" 2>"$work/cut.err" &
  cli_pid=$!
  check "the device's program ends there ($rule)" wait_for 120 emulator_gone
  wait "$emulator_pid" 2>/dev/null; emulator_pid=   # (killed, as the fault says)
  cp "$work/flash.bin" "$work/kept.bin"
  check "it starts again with the flash it kept" start_emulator --delay 0 --flash-in "$work/kept.bin"
  if [ "$ends" = interrupt ]; then
    kill -INT "$cli_pid"
    ends=130
  fi
  wait "$cli_pid"; rc=$?
  sed 's/^/   /' "$work/cut.err" | tail -n 3
  check "the cut run's status is $ends (was $rc)" test "$rc" -eq "$ends"
  check "it never says it completed" bash -c '! grep -qF "$1" "$2" "$3"' _ "$text_completed" "$work/cut.out" "$work/cut.err"
  check "its record has that status" grep -q "\"record\": \"update\".*\"status\": $ends," "$work/cut.out"
  check "its log ends saying the device needs a new update" \
    bash -c 'tail -n 2 "$1" | grep -q "the device needs a new update"' _ "$(update_log)"

  env -u DISPLAY "$app" --update --port "$port" >"$work/again.out" 2>&1; rc=$?
  check "the second update completes (status $rc)" test "$rc" -eq 0
  stop_emulator
  check_flash_holds_images
}

if [ -n "${GADGET_RAWMIDI:-}" ]; then
  cut_then_repair "in the middle of the FS writes" kill:code#37 6
else
  cut_then_repair "during an erase" kill:erase#2 interrupt
  cut_then_repair "in the middle of the FS writes" kill:code#37 interrupt
  cut_then_repair "before the Completion" kill:completion#1 interrupt

  # The device restarting by itself, its ports kept: the resend of the packet
  # finds it out of update mode.
  echo "e2e: the device restarts in the middle of the FS writes ($port)"
  if check "emulator ports appear" start_emulator --delay 0 --faults restart:code#20=300; then
    env -u DISPLAY "$app" --update --port "$port" >"$work/cut.out" 2>"$work/cut.err"; rc=$?
    check "the cut run fails with status 6 (was $rc)" test "$rc" -eq 6
    check "it says the box's text" grep -qxF "$text_transfer_error" "$work/cut.err"
    check "and that the device needs a new update" grep -qF "needs a new update" "$work/cut.err"
    env -u DISPLAY "$app" --update --port "$port" >"$work/again.out" 2>&1; rc=$?
    check "the second update completes (status $rc)" test "$rc" -eq 0
    stop_emulator
    check_flash_holds_images
  fi
fi
