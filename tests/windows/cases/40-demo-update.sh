# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

# The demo updates its emulated device to its success box in the window:
# the counter and the bar read in the middle of the update and at its end,
# OK closes the box, Execute looks disabled afterwards, Exit quits with status
# 0, and the flash holds the images.
flash_windows=$(winepath -w "$flash")
rm -f "$flash"
# The counter in the middle of the update: more than none, less than all.
mid_update() {
  mid_counter=$(counter_text)
  [[ $mid_counter =~ ^([0-9]+)/$total$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] && [ "${BASH_REMATCH[1]}" -lt "$total" ]
}
# The device answers in 120 ms, so that the update lasts some 20 s: the
# counter and then the bar are read off the screen one after the other, each
# read taking seconds on a busy machine, and both must come before the end
# (with 30 ms the bar was once read full beside a build).
if check "the demo shows its window" start_window "$build/bin/updater-demo.exe" --delay 120 --flash-out "$flash_windows"; then
  enabled_look=$(execute_brightness)
  click "$execute_cx" "$execute_cy"   # Execute
  # Execute stays disabled from the start of the update on: its look says the
  # click was taken, before anything is read off the counter.
  execute_looks_disabled() { [ "$(execute_brightness)" -gt "$((enabled_look + 3))" ]; }
  check "Execute takes the click" wait_for 60 execute_looks_disabled
  check "in the middle of the update the counter shows the bytes written so far" wait_for 60 mid_update
  mid_bar=$(bar_text) mid_end=$(bar_end_colour)
  check "and the bar a percentage between 0 and 100, not yet full (read \"$mid_counter\", \"$mid_bar\", bar's end $mid_end)" \
    bash -c '[[ $1 =~ ^([0-9]+)%$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] && [ "${BASH_REMATCH[1]}" -lt 100 ] && read -r r g b <<<"$2" && [ "$r" -gt 150 ]' \
      _ "$mid_bar" "$mid_end"
  if check "a box opens at the end of the update" wait_for 300 top_box; then
    wait_for 30 box_says "$box" "$text_completed"
    check "the box says \"$text_completed\" (read \"$text\")" grep -qF "$text_completed" <<<"$text"
    check "OK closes the box" click_ok
    sleep 0.5
    end_counter=$(counter_text) end_bar=$(bar_end_colour)
    # (the bar's "100%" stands dark on blue, which tesseract cannot read)
    check "at the end the counter shows the total and the bar is full (read \"$end_counter\", bar's end $end_bar)" \
      bash -c '[ "$1" = "$2" ] && read -r r g b <<<"$3" && [ "$b" -gt 150 ] && [ "$r" -lt 100 ]' _ "$end_counter" "$total/$total" "$end_bar"
    disabled_look=$(execute_brightness)
    check "Execute looks disabled (face $enabled_look -> $disabled_look)" test "$disabled_look" -gt "$((enabled_look + 3))"
  fi
  click "$exit_cx" "$exit_cy"   # Exit
  ended_with 60
  check "Exit quits with status 0 ($status)" test "$status" = 0
  check "the device's flash holds the four images" flash_holds_images
fi
