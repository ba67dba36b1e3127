# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# Quitting mid-update, as a user or the system may: the program ends by itself
# with status 0, and the device gets no Completion request.
for signal in INT TERM; do
  echo "e2e: SIG$signal while the update runs ($port)"
  # 200 ms a reply: a busy machine has half a minute to send the signal
  # before the update could end by itself.
  if check "emulator ports appear" start_emulator --delay 200 && check "updater window appears" start_app; then
    rm -rf "$XDG_STATE_HOME"
    check "update started" start_update
    # Once Code packets go out (the updater's own log says so as it runs):
    # a fixed wait is too short where the guest is slow.
    check "Code packets are being sent" wait_for 120 bash -c "grep -qs ' send code ' '$XDG_STATE_HOME'/yorl-updater/update-*.log"
    sleep 1
    kill -s $signal "$app_pid"
    check "the program ends by itself" wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null"
    wait "$app_pid"; rc=$?; app_pid=
    check "exit status 0 (was $rc)" test "$rc" -eq 0
    sleep 1
    stop_emulator
    check "Code packets were on their way" log_has "^code "
    check_after $? "no completion request" bash -c "! grep -q '^completion' '$work/log.txt'"
  fi
done
