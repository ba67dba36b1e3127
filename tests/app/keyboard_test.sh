#!/usr/bin/env bash
# The whole update by keyboard alone, in the real window of the demo (the
# updater on its emulated device), with real key events (xdotool, XTEST):
# the window opens with the focus mark on the Input Device list; Tab, Tab, Tab
# moves it to Execute; Space runs the update; Return closes the success box;
# the focus is then on Exit, where Tab leaves it; Space quits with status 0.
# The device's flash then holds the images. With an image missing, Return
# closes the box that says so (shown before the window) and the keyboard focus
# is then the window's, on the Input Device list. Needs an X display of its own
# (own_display.sh): key events go to whichever window has the focus.
#
# usage: keyboard_test.sh <updater-demo> <images folder> [--window-manager]
#   --window-manager    with a window manager (openbox) managing the windows,
#                       as on a desktop; without it, as under a bare X server
#   SCREENSHOT_DIR=DIR  also keep the window with the focus on a list and on a button
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
demo=$1 images=$2 manager=${3:-}
emulator=$(dirname "$demo")/device-emulator   # judges the demo's saved flash (flash_holds_images)
cd "$(dirname "$0")/../.." || exit 1
. tests/support/checks.sh
load_program_facts "$(dirname "$demo")" || exit 1
passed=0 failed=0 app_pid=
work=$(mktemp -d)
flash=$work/flash.bin
wm=
trap '[ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
if [ "$manager" = --window-manager ]; then
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  kill -0 "$wm" 2>/dev/null || { echo "FAIL - openbox does not start (tools/install-deps.sh installs it)"; exit 1; }
fi

# The message box: other_windows, box_shown, box_gone and box_focused of
# tests/support/checks.sh, of the demo's process.

# Brightness (0-255) of a pixel of the panel, in the panel's coordinates (the
# panel sits inside the window's 1-pixel border and 26-pixel title bar).
brightness() { # x, y
  local geometry X Y
  geometry=$(xdotool getwindowgeometry --shell "$window") && eval "$geometry"
  import -window root -crop 1x1+$((X + panel_left + $1))+$((Y + panel_top + $2)) -colorspace gray -depth 8 txt:- | tail -n 1 \
    | sed -E 's/^[^(]*\(([0-9]+).*/\1/'
}
dark() { [ "$(brightness "$1" "$2")" -lt 64 ]; }
light() { [ "$(brightness "$1" "$2")" -ge 64 ]; }
shoot() { # name
  [ -n "${SCREENSHOT_DIR:-}" ] && import -window "$window" "$SCREENSHOT_DIR/$1.png"
  return 0
}

# Where the mark shows: the middle of a list's top edge (2 px wide ring on its
# edge), the middle of a button's top, just inside its outline.
ring() { # a state (dark or light), a child of the layout: the middle of its top edge, on the ring
  local x=${2}_cx y=${2}_y edge=1
  case $2 in *_list) ;; *) edge=2 ;; esac   # a list's ring lies on its edge, a button's just inside its outline
  "$1" "${!x}" $((${!y} + edge))
}
input_marked()  { ring dark input_list && ring light output_list; }
output_marked() { ring dark output_list && ring light input_list; }
execute_marked() { ring dark execute && ring light exit; }
exit_marked()   { ring dark exit && ring light execute; }
rescan_marked() { ring dark rescan && ring light execute; }

# The ceilings are for a busy machine; each wait ends once its state is seen.
"$demo" --delay 2 --flash-out "$flash" >"$work/out" 2>&1 & app_pid=$!
check "the demo's window opens" wait_for 60 find_window_of "$app_pid"
check "the focus is on the Input Device list, marked" wait_for 60 input_marked
shoot keyboard-focus-list
xdotool key Tab
check "Tab: the Output Device list" wait_for 60 output_marked
xdotool key Tab Tab
check "Tab, Tab: Execute" wait_for 60 execute_marked
shoot keyboard-focus-button
xdotool key shift+Tab
check "Shift-Tab: back to Rescan Device" wait_for 60 rescan_marked
xdotool key Tab
check "Tab: Execute again" wait_for 60 execute_marked
check "no box before Execute" box_gone
xdotool key space
check "Space runs the update to its box" wait_for 120 box_shown
check "the box has the keyboard focus" wait_for 60 box_focused
xdotool key Return
check "Return closes the box" wait_for 60 box_gone
check "the focus is on Exit" wait_for 60 exit_marked
xdotool key Tab
sleep 0.3
check "Tab leaves it there (nothing else is enabled)" exit_marked
xdotool key space
check "Space on Exit quits" wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null"
wait "$app_pid"; rc=$?; app_pid=
check "with status 0 ($rc)" test "$rc" -eq 0
check "the device's flash holds the four images" flash_holds_images

# An image missing: the box that says so comes before the window; once Return
# closes it, the focus is the window's (not the root window's, where Tab and
# Space would do nothing). The demo copied beside a firmware folder without
# Main.BIN, as an installation that lost it.
mkdir -p "$work/bin" "$work/share/yorl-updater/firmware"
cp "$demo" "$work/bin/"
cp "$images"/* "$work/share/yorl-updater/firmware/"
rm "$work/share/yorl-updater/firmware/Main.BIN"; printf x >>"$work/share/yorl-updater/firmware/FS.BIN"
window=
"$work/bin/$(basename "$demo")" --delay 2 >"$work/out" 2>&1 & app_pid=$!
for image in missing altered; do
  check "an image $image: its box opens" wait_for 60 box_shown
  check "the box has the keyboard focus" wait_for 60 box_focused
  focused=$(xdotool getwindowfocus 2>/dev/null)
  xdotool key Return
  check "Return closes it" wait_for 60 bash -c '[ "$(xdotool getwindowfocus 2>/dev/null)" != "$1" ]' _ "$focused"
done
window_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
check "the window opens" wait_for 60 find_window_of "$app_pid"
check "the window has the keyboard focus" wait_for 60 window_focused
check "on the Input Device list, marked" wait_for 60 input_marked
xdotool key Tab
check "Tab moves it: the Output Device list" wait_for 60 output_marked
kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=

finish
