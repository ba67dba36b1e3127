# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# The command line: one whole update without a window (and without a display),
# a port named by a part of its name only one port has.
echo "e2e: command line update through the $device ($port)"
if check "emulator ports appear" start_emulator; then
  rm -rf "$XDG_STATE_HOME"
  env -u DISPLAY "$app" --update --input "$port" --output "$port" >"$work/cli.out" 2>"$work/cli.err"; rc=$?
  sed 's/^/   /' "$work/cli.out" | tail -n 3
  check "exit status 0 (was $rc)" test "$rc" -eq 0
  check "it printed the success text, then where its log is" \
    test "$(tail -n 2 "$work/cli.out" | head -n 1)" = "$text_completed"
  check "a progress line per tenth" test "$(grep -c '^ *[0-9]*0%  ' "$work/cli.out")" -eq 10
  check "nothing on standard error" test ! -s "$work/cli.err"
  stop_emulator
  check_flash_holds_images
  check "completion received"          log_has "^completion "
  logfile=$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | head -n 1)
  check "the update was logged" test -n "$logfile"
  check "the log it named is that one" test "$(tail -n 1 "$work/cli.out")" = "Update log: $logfile"
  grep -o ' send [a-z-]*\( 0x[0-9a-f]* [0-9]*\)\?' "$logfile" | sed 's/^ send //' >"$work/log-requests" 2>/dev/null
  sed -E 's/ status .*//; s/^(identity|update-mode|completion) .*/\1/' "$work/log.txt" >"$work/device-requests"
  check "the log's requests are the device's ($(wc -l <"$work/device-requests"))" \
    cmp -s "$work/log-requests" "$work/device-requests"
  check "the log ends with the outcome" test "$(tail -n 1 "$logfile" | sed 's/^+[0-9.]* //')" = "end: completed: $text_completed"
fi
