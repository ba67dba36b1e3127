#!/usr/bin/env bash
# The real program as a user starts it: without a display it says so and exits
# non-zero; with one it shows its window, and Exit or the window's close button
# quits it cleanly. Run by ctest under Xvfb.
# usage: app_smoke_test.sh <path of YorlUpdater> <path of contrast-ratio>
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
app=$1 contrast_ratio=$2
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
load_program_facts "$(dirname "$app")" || exit 1
passed=0 failed=0

# 1. No display: started bare, and with an argument that is not UTF-8 and no
# option (JUCE's own reading of such an argument wrote past the end of a
# string: status 139).
for arg in "" $'-\xd0-uopenty\xf0e-vaalidatpdate'; do
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$app" ${arg:+"$arg"} 2>&1 >/dev/null); rc=$?
  [ "$rc" -eq 1 ] || fail "without a display (arguments: '$arg') the exit status was $rc"
  [ "$(printf '%s\n' "$err" | grep -c .)" -eq 1 ] || fail "expected one line on stderr, got: $err"
  printf '%s' "$err" | grep -q "no display" || fail "stderr does not say why: $err"
done

if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: window checks skipped"
  finish; exit
fi

pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null' EXIT   # never leave the app behind

# Starts the app and sets $pid, $window and the window's X, Y, WIDTH, HEIGHT.
start_app() {
  "$app" an-argument-that-is-ignored & pid=$!
  local found=
  wait_for 60 find_window_of "$pid" && found=1
  # The first paint and the combo boxes' async updates: the panel's grey is
  # there once the window has been painted.
  [ -n "$found" ] && wait_for 30 painted
  sleep 0.5
  [ -n "$found" ] && find_window_of "$pid" || {
    fail "no window titled \"$window_title\""; kill -9 $pid; wait $pid 2>/dev/null; pid=; return 1; }
}

# The colour of a pixel of the window as "R G B" (0-255).
pixel() { # x, y (window coordinates)
  import -window root -crop 1x1+$((X + $1))+$((Y + $2)) -depth 8 txt:- | tail -n 1 \
    | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}

# WCAG contrast ratio between the darkest pixel of an area and a colour
# (contrast-ratio); the status is 1 when it is below the least one asked for.
contrast() { # x, y, width, height (window coordinates), "R G B" of the background, least ratio
  local red green blue
  read -r red green blue <<<"$5"
  import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" -depth 8 txt:- | tail -n +2 \
    | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/' | "$contrast_ratio" "$red" "$green" "$blue" "$6"
}

painted() { [ "$(pixel 6 32)" = "211 211 211" ]; }

# Waits for $pid to end (within the worker's stop timeout and the window's
# teardown; the ceiling is for a busy machine); sets $rc.
wait_end() {
  if wait_for 60 bash -c "! kill -0 $pid 2>/dev/null"; then wait "$pid"; rc=$?; return 0; fi
  kill "$pid"; wait "$pid"; rc=timeout; return 1
}

# 2. The window: the 500 x 210 panel inside JUCE's 1-pixel border and 26-pixel
# title bar, readable: the labels and the counter dark on the light grey panel,
# the title bar shaded from the window's black background.
if start_app; then
  expected=$((panel_w + 2 * panel_left))x$((panel_h + panel_top + panel_left))   # the panel in JUCE's frame
  [ "${WIDTH}x${HEIGHT}" = "$expected" ] || fail "window is ${WIDTH}x${HEIGHT}, expected $expected"
  panel=$(pixel 6 32)
  [ "$panel" = "211 211 211" ] || fail "the panel is ($panel), expected light grey"
  for area in "Input Device label:1 42 118 24" "Output Device label:1 72 118 24" "byte counter:381 130 100 24"; do
    read -r x y w h <<<"${area#*:}"
    ratio=$(contrast "$x" "$y" "$w" "$h" "$panel" 4.5) \
      || fail "${area%%:*}: contrast ${ratio:-unmeasured} : 1 with the panel, below 4.5 : 1"
  done
  [ "$(pixel 60 2)" != "$(pixel 60 23)" ] || fail "the title bar is flat ($(pixel 60 2) at top and bottom)"
  xdotool mousemove $((X + panel_left + exit_cx)) $((Y + panel_top + exit_cy)) click 1
  wait_end && [ "$rc" -eq 0 ] || fail "Exit did not quit cleanly (status $rc)"
  pid=
fi

# 3. The window's close button, at the right of the title bar.
if start_app; then
  xdotool mousemove $((X + WIDTH - 14)) $((Y + 13)) click 1
  wait_end && [ "$rc" -eq 0 ] || fail "the close button did not quit cleanly (status $rc)"
  pid=
fi

# 4. A second instance runs beside the first.
if start_app; then
  first=$pid
  "$app" & second=$!
  two_windows() { [ "$(xdotool search --name "^$window_title\$" | wc -l)" -ge 2 ]; }
  wait_for 60 two_windows
  [ "$(xdotool search --name "^$window_title\$" | wc -l)" -ge 2 ] || fail "a second instance has no window"
  kill "$first" "$second" 2>/dev/null; wait "$first" "$second" 2>/dev/null
  pid=
fi

finish
