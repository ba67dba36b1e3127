#!/usr/bin/env bash
# program-windows, the finder of a program's boxes and menus, on windows of
# known sizes and titles (open-windows): it lists exactly the windows a person
# sees besides the main window, topmost first, and no drop-shadow strip, no
# screen-sized window, no window of another program; by title only the box
# of that title. Needs an X display of its own (own_display.sh).
# usage: program_windows_test.sh <program-windows> <open-windows>
set -uo pipefail
finder=$1 opener=$2
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/checks.sh"
passed=0 failed=0 pids=()
work=$(mktemp -d)
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

open() { # name, window specs...
  local name=$1; shift
  "$opener" "$@" >"$work/$name" & pids+=($!)
  wait_for 30 grep -qx ready "$work/$name" || { echo "FAIL - open-windows did not start"; exit 1; }
}
# The id of the nth window (from 1) of an open-windows.
id() { sed -n "$2p" "$work/$1"; }

# The program's windows, bottom first: its main window, the shadow strips
# along two sides of it, a screen-sized window, a one-entry menu, a box
# titled ERROR, a box without a title and one with a title in UTF-8.
open program 400x300+10+10:Main 400x12+10+310 12x300+410+10 1024x768+0+0 300x22+10+40 \
  300x120+100+100:ERROR 280x100+120+120 260x90+140+140:"Gerät: Fehler"
# Another program's box, over all of them.
open other 300x120+200+200:ERROR
program_pid=${pids[0]} main=$(id program 1) menu=$(id program 5) box=$(id program 6) untitled=$(id program 7) accented=$(id program 8)
other_box=$(id other 1)

lines() { printf '%s\n' "$@"; }
cases=(
  # finder's options                             | windows listed, topmost first
  "--pid $program_pid --except $main"            "$(lines "$accented" "$untitled" "$box" "$menu")"
  "--pid $program_pid --except $main --title ERROR" "$box"
  "--pid $program_pid --title ERROR"             "$box"
  "--pid $program_pid --except $main --title Main" ""
  "--pid $program_pid"                           "$(lines "$accented" "$untitled" "$box" "$menu" "$main")"
  "--class open-windows --except $main --title ERROR" "$(lines "$other_box" "$box")"
  "--pid ${pids[1]}"                             "$other_box"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  # shellcheck disable=SC2086  # the options as words
  listed=$("$finder" ${cases[i]})
  check "program-windows ${cases[i]}: $(wc -w <<<"${cases[i + 1]}") windows (listed: $(tr '\n' ' ' <<<"$listed"))" \
    test "$listed" = "${cases[i + 1]}"
done
"$finder" --describe --pid "$program_pid" --except "$main" >"$work/described"
listed=$("$finder" --pid "$program_pid" --title "Gerät: Fehler")
check "a title in UTF-8 is found whole (listed: $listed)" test "$listed" = "$accented"
check "--describe gives the box's size, place and title" grep -qx "$box 300x120+100+100 \"ERROR\"" "$work/described"
"$finder" --except "$main" >/dev/null 2>&1; status=$?
check "without --pid or --class it is a usage error (status $status)" test "$status" -eq 2

kill "${pids[1]}"; wait "${pids[1]}" 2>/dev/null
check "a program's window gone is no longer listed" \
  wait_for 30 bash -c '[ -z "$("$1" --pid "$2")" ]' _ "$finder" "${pids[1]}"
finish
