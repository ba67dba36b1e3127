#!/usr/bin/env bash
# Starts the built updater under a virtual X display and saves a screenshot of
# its window (title bar included) to the given PNG (default docs/screenshot.png).
# Needs a build (tools/run.sh or tools/test.sh) and the packages xvfb, xdotool, imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")
app=${UPDATER_APP:-build/bin/YorlUpdater}
[ -x "$app" ] || { echo "no $app: build first (tools/run.sh)" >&2; exit 1; }

export app out
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -euo pipefail
  "$app" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=$(timeout 20 xdotool search --sync --name " Updater$" | head -n 1)
  # Wait until the panel has been drawn: the window area stops being black.
  for _ in $(seq 100); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    colour=$(import -window root -crop 1x1+$((X + 5))+$((Y + HEIGHT - 5)) -depth 8 txt:- | tail -n 1 | grep -o "#[0-9A-F]\{6\}")
    [ "$colour" = "#D3D3D3" ] && break
    sleep 0.1
  done
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
'
echo "saved $out"
