#!/usr/bin/env bash
# The end-to-end library's own arithmetic and readings, on the host: the
# ports as the program lists them (the demo's emulated units stand in for the
# guest's ALSA ports) and where a menu's entry is on the screen.
# usage: tests/e2e/lib_test.sh <path of updater-demo>
set -uo pipefail
demo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# The library reads the build's facts (the emulator's port name among them).
load_program_facts "$(dirname "$demo")" || exit 1
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

# The program the library lists the ports of: the demo with three units.
app=$work/updater
printf '#!/bin/sh\nexec %q --units 3 "$@"\n' "$demo" >"$app" && chmod +x "$app"

# The demo's units are named by the emulator's port name and their number.
three_units=$(printf '%s %s\n' "$emulator_port_name" 1 "$emulator_port_name" 2 "$emulator_port_name" 3)
check "port_names -i: the inputs in the program's order" test "$(port_names -i)" = "$three_units"
check "port_names -o: the outputs in the program's order" test "$(port_names -o)" = "$three_units"
while read -r index direction unit; do
  name="$emulator_port_name $unit"
  check "port_index $direction \"$name\" is $index" test "$(port_index "$direction" "$name")" = "$index"
done <<'EOF_CASES'
0 -i 1
0 -o 1
2 -o 3
1 -i 2
EOF_CASES
not_listed() { ! port_index "$@" >/dev/null; }
check "port_index: a name not listed fails" not_listed -o "$emulator_port_name 4"
check "port_index: a part of a name is not the name" not_listed -i "$emulator_port_name"
check "port_name finds a port by its identifier" test "$(port_name 1/emulator-in)" = "$emulator_port_name 2"
check "port_name of an identifier not listed is empty" test -z "$(port_name 7/emulator-in)"

# A menu's entries: the middle of each row, rounded down.
while read -r top height index entries y; do
  check "menu_entry_y $top $height $index $entries is $y" test "$(menu_entry_y "$top" "$height" "$index" "$entries")" = "$y"
done <<'EOF_CASES'
100 60 0 3 110
100 60 1 3 130
100 60 2 3 150
0 25 0 1 12
300 67 1 2 350
EOF_CASES
# Every entry of menus of any length lands inside its own row.
inside_own_rows() {
  local entries index y height=97 top=40
  for entries in $(seq 1 12); do
    for index in $(seq 0 $((entries - 1))); do
      y=$(menu_entry_y "$top" "$height" "$index" "$entries")
      [ $((y - top)) -ge $((height * index / entries)) ] && [ $((y - top)) -lt $((height * (index + 1) / entries)) ] \
        || { echo "   entry $index of $entries at $y"; return 1; }
    done
  done
}
check "every entry's point is inside its own row" inside_own_rows

printf "e2e library: "; finish
