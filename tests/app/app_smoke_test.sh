#!/usr/bin/env bash
# The real program as a user starts it: without a display it says so and exits
# non-zero; with one it shows its window, and Exit or the window's close button
# quits it cleanly. Run by ctest under Xvfb.
# usage: app_smoke_test.sh <path of YorlUpdater>
set -uo pipefail
app=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# 1. No display.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$app" 2>&1 >/dev/null); rc=$?
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "without a display the exit status was $rc"
[ "$(printf '%s\n' "$err" | grep -c .)" -eq 1 ] || fail "expected one line on stderr, got: $err"
printf '%s' "$err" | grep -q "no display" || fail "stderr does not say why: $err"

if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: window checks skipped"
  exit $((failures > 0))
fi

# Starts the app and sets $pid, $window and the window's X, Y, WIDTH, HEIGHT.
start_app() {
  "$app" --any-argument-is-ignored & pid=$!
  window=$(timeout 20 xdotool search --sync --name "^Yorl K4x System v2.00 Updater$" | head -n 1)
  [ -n "$window" ] || { fail "no window titled \"Yorl K4x System v2.00 Updater\""; kill $pid; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  sleep 0.5   # let the first paint and the combo boxes' async updates run
}

# Waits up to 10 s for $pid to end; sets $rc.
wait_end() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; rc=$?; return 0; }
    sleep 0.1
  done
  kill "$pid"; wait "$pid"; rc=timeout; return 1
}

# 2. The window: the 500 x 210 panel inside JUCE's 1-pixel border and 26-pixel title bar.
if start_app; then
  [ "$WIDTH" -eq 502 ] && [ "$HEIGHT" -eq 238 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 502x238"
  # Exit button: panel (425, 170) 50 x 24.
  xdotool mousemove $((X + 1 + 450)) $((Y + 27 + 182)) click 1
  wait_end && [ "$rc" -eq 0 ] || fail "Exit did not quit cleanly (status $rc)"
fi

# 3. The window's close button, at the right of the title bar.
if start_app; then
  xdotool mousemove $((X + WIDTH - 14)) $((Y + 13)) click 1
  wait_end && [ "$rc" -eq 0 ] || fail "the close button did not quit cleanly (status $rc)"
fi

# 4. A second instance runs beside the first.
if start_app; then
  first=$pid
  "$app" & second=$!
  for _ in $(seq 100); do
    [ "$(xdotool search --name "^Yorl K4x System v2.00 Updater$" | wc -l)" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(xdotool search --name "^Yorl K4x System v2.00 Updater$" | wc -l)" -ge 2 ] || fail "a second instance has no window"
  kill "$first" "$second" 2>/dev/null; wait "$first" "$second" 2>/dev/null
fi

echo "$failures failure(s)"
exit $((failures > 0))
