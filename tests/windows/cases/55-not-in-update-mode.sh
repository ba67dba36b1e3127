# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# A device not in its update mode: the demo's box, its title and text; closed
# with the box open, the program quits with status 0.
if check "the demo shows its window with a device not in its update mode" \
     start_window "$build/bin/updater-demo.exe" --not-in-update-mode; then
  click "$execute_cx" "$execute_cy"   # Execute
  if check "a box opens" wait_for 120 top_box; then
    check "it is titled $text_error_title" box_shown --title "$text_error_title"
    wait_for 30 box_says "$box" "$text_not_in_update_mode"
    check "it says \"$text_not_in_update_mode\" (read \"$text\")" \
      grep -qF "$text_not_in_update_mode" <<<"$text"
  fi
  # Closing the program with its box open (Task Manager's End task, taskkill).
  wine taskkill /im updater-demo.exe >/dev/null 2>&1
  ended_with 90
  check "closed with the box open, it quits with status 0 ($status)" test "$status" = 0
fi
