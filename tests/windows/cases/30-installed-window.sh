# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The installed program shows its window, of its size, with the images' total
# on the byte counter and no box; Exit quits with status 0.
if check "the installed program shows its window titled \"$window_title\"" start_window "$program_dir/YorlUpdater.exe"; then
  window_size=$((panel_w + 2 * panel_left))x$((panel_h + panel_top + panel_left))   # the panel in JUCE's frame
  check "the window is $window_size" test "${WIDTH}x${HEIGHT}" = "$window_size"
  check "no box over the window" box_gone
  # (read until the window has been painted: later on a busy machine)
  counter_shows_total() { counter=$(counter_text); [ "$counter" = "0/$total" ]; }
  wait_for 30 counter_shows_total
  check "the byte counter shows the images' total (read \"$counter\")" test "$counter" = "0/$total"
  [ -n "${SCREENSHOT:-}" ] && import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$SCREENSHOT"
  click "$exit_cx" "$exit_cy"   # Exit
  ended_with 60
  check "Exit quits with status 0 ($status)" test "$status" = 0
fi
