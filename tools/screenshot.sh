#!/usr/bin/env bash
# Screenshots of the real window under a virtual X display, title bar included:
#   docs/screenshot.png          the updater as it starts
#   docs/screenshot-update.png   the demo (emulated device) during an update
#   docs/screenshot-box.png      the demo's window with the box of a failed update
# usage: tools/screenshot.sh [output folder]   (default docs/)
# Needs a build (tools/run.sh or tools/test.sh) and xvfb, xdotool, imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}")
for program in build/bin/YorlUpdater build/bin/updater-demo; do
  [ -x "$program" ] || { echo "no $program: build first (tools/run.sh)" >&2; exit 1; }
done
mkdir -p "$out"

export out
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -euo pipefail
  . tests/support/checks.sh
  load_program_facts build/bin
  pid=
  trap "[ -n \"\$pid\" ] && kill \$pid 2>/dev/null || true" EXIT

  # Starts a program and waits until its panel has been drawn (the window area
  # stops being black); sets X, Y, WIDTH, HEIGHT.
  start() {
    "$@" & pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name " Updater$" | head -n 1)
    for _ in $(seq 100); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      colour=$(import -window root -crop 1x1+$((X + 5))+$((Y + HEIGHT - 5)) -depth 8 txt:- | tail -n 1 | grep -o "#[0-9A-F]\{6\}")
      [ "$colour" = "#D3D3D3" ] && break
      sleep 0.1
    done
  }
  stop() { kill $pid; wait $pid 2>/dev/null || true; pid=; }
  execute() { xdotool mousemove $((X + panel_left + execute_cx)) $((Y + panel_top + execute_cy)) click 1; }
  shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }

  start build/bin/YorlUpdater
  shoot "$out/screenshot.png"
  stop

  start build/bin/updater-demo --delay 20
  execute
  sleep 2
  shoot "$out/screenshot-update.png"
  stop

  # The box over the window it belongs to.
  start build/bin/updater-demo --not-in-update-mode
  execute
  for _ in $(seq 50); do
    [ -n "$(xdotool search --all --onlyvisible --pid $pid --name "^ERROR$")" ] && break
    sleep 0.1
  done
  sleep 0.5
  shoot "$out/screenshot-box.png"
  stop
'
echo "saved $out/screenshot.png, screenshot-update.png, screenshot-box.png"
