# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The demo's update by keyboard alone: Tab, Tab, Tab to Execute, Space; Return closes
# the box; the focus is then on Exit (Tab leaves it there), and Space quits.
flash_windows=$(winepath -w "$flash")
rm -f "$flash"
if check "the demo shows its window (keyboard only)" start_window "$build/bin/updater-demo.exe" --delay 0 --flash-out "$flash_windows"; then
  # Keys go to the window that has the X focus.
  # Under Wine the X focus may rest on a window of Wine's own rather than the
  # program's: these waits give the focus time to arrive, and what the keys
  # did (the update, the box closed, the program ended) is what is checked.
  focused_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
  wait_for 15 focused_on "$window"
  xdotool key Tab Tab Tab space
  if check "Tab, Tab, Tab, Space runs the update to its box" wait_for 300 top_box; then
    wait_for 30 box_says "$box" "$text_completed"
    check "the box says \"$text_completed\" (read \"$text\")" grep -qF "$text_completed" <<<"$text"
    wait_for 15 focused_on "$box"
    xdotool key Return
    check "Return closes the box" wait_for 60 box_stays_gone
  fi
  wait_for 15 focused_on "$window"
  sleep 1
  xdotool key Tab space
  ended_with 60
  check "Tab, Space: Exit quits with status 0 ($status)" test "$status" = 0
  check "the device's flash holds the four images" flash_holds_images
fi
