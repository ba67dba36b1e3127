#!/usr/bin/env bash
# A port's name in any script, in the real window of the demo: CJK, kana,
# Cyrillic, Greek and an emoji in the Input Device list and in its menu, each
# character drawn as its glyph. The witness is the screen: the list showing the
# name must differ from the list showing as many characters that no installed
# typeface has (each drawn as the box a missing glyph gets), in every script's
# part of it. Needs an X display of its own (own_display.sh).
#
# usage: names_test.sh <updater-demo>
#   SCREENSHOT_DIR=DIR  also keep the window with the name, and with its menu open
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
demo=$1
cd "$(dirname "$0")/../.." || exit 1
. tests/support/checks.sh
load_program_facts "$(dirname "$demo")" || exit 1
passed=0 failed=0 pid=
work=$(mktemp -d)
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# Each part: a script's characters, and as many of the private use area's,
# which no typeface draws.
parts=("日本語" "シンセ" "Синт" "Σύνθ" "🎹")
missing=("" "" "" "" "")
for i in "${!parts[@]}"; do
  for ((c = 0; c < ${#parts[i]}; c++)); do missing[i]+=$'\uf8ff'; done
done

# Starts the demo on ports named $1, takes the list (and, with $2, its open
# menu) as an image: $work/$2.png.
shot() { # name, image name
  "$demo" --name "$1" >"$work/out" 2>&1 & pid=$!
  wait_for 60 find_window_of "$pid" || { kill "$pid"; pid=; return 1; }
  sleep 1   # the first paint
  import -window root -crop "${input_list_w}x${input_list_h}+$((X + panel_left + input_list_x))+$((Y + panel_top + input_list_y))" \
    "$work/$2-list.png"
  xdotool mousemove $((X + panel_left + input_list_cx)) $((Y + panel_top + input_list_cy)) click 1
  sleep 1
  import -window root -crop "${input_list_w}x${input_list_h}+$((X + panel_left + input_list_x))+$((Y + panel_top + input_list_y + input_list_h))" \
    "$work/$2-menu.png"
  [ -n "${SCREENSHOT_DIR:-}" ] && import -window root "$SCREENSHOT_DIR/names-$2.png"
  kill "$pid"; wait "$pid" 2>/dev/null; pid=
}
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" != 0 ]; }

for i in "${!parts[@]}"; do
  if shot "K4x ${parts[i]}" drawn && shot "K4x ${missing[i]}" boxes; then
    check "\"${parts[i]}\" in the list: glyphs, not boxes" differ "$work/drawn-list.png" "$work/boxes-list.png"
    check "\"${parts[i]}\" in the menu: glyphs, not boxes" differ "$work/drawn-menu.png" "$work/boxes-menu.png"
  else
    fail "the demo's window for \"${parts[i]}\" did not open: $(cat "$work/out")"
  fi
done
shot "K4x Émulateur 日本語シンセ Синт Σύνθ 🎹" all || fail "the demo's window did not open"

finish
