# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# Ctrl-C in a console (in_console, tests/windows/lib.sh) interrupts a
# command-line update (status 130) and quits the window (status 0).
# A wineserver started here, outside the terminal's process group: a Ctrl-C
# typed there must reach the program, not the server.
wineserver -k 2>/dev/null; wineserver -p
rm -f "$work/status"
in_console "$work/status" wine "$build/bin/updater-demo.exe" --delay 50 --update --port K4x
# Ctrl-C once bytes have been written (a progress line "N/total bytes" with N
# above 0): the first line already says the images' byte total, before any erase.
if check "a command-line update runs in the console" wait_for 120 grep -Eqs "[1-9][0-9]*/[0-9]+ bytes" "$work/console.out"; then
  ctrl_c
  wait_for 30 test -s "$work/status"; st=$(console_status "$work/status")
  check "Ctrl-C interrupts it with status 130 ($st)" test "$st" = 130
  check "and says the device needs a new update" grep -q "needs a new update" "$work/console.out"
fi
tmux -L "$tmux_socket" kill-server 2>/dev/null
rm -f "$work/status"
in_console "$work/status" wine "$program_dir/YorlUpdater.com"
if check "the console twin without a task shows the window" wait_for 90 find_window; then
  sleep 1
  ctrl_c
  wait_for 60 test -s "$work/status"; st=$(console_status "$work/status")
  check "Ctrl-C quits the window with status 0 ($st)" test "$st" = 0
fi
tmux -L "$tmux_socket" kill-server 2>/dev/null
wineserver -k 2>/dev/null
