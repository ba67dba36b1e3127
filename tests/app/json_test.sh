#!/usr/bin/env bash
# --json as a script meets it (the demo's command line on a bench of emulated
# units, without a display): standard output is JSON Lines that jq, a JSON
# parser of its own, reads with the documented keys; then the README's Ansible
# example, as written, on two "benches" that are this machine (a local
# connection), its results collected and read back.
# usage: json_test.sh <path of updater-demo>
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
demo=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH="$(dirname "$demo"):$PATH"
export XDG_STATE_HOME=$work/state PATH
unset DISPLAY XAUTHORITY
passed=0 failed=0
quiet() { "$@" >/dev/null; }
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
load_program_facts "$(dirname "$demo")" || exit 1

updater-demo --units 3 --delay 0 --update --all --json >"$work/update.jsonl" 2>"$work/update.err"; rc=$?
check "--update --all --json: status 0 ($rc)" test "$rc" -eq 0
check "three update records, one a line, units 1 to 3, each completed with its log" \
  quiet jq -e -s --arg completed "$text_completed" --arg port "$emulator_port_name" 'length == 3 and ([.[].unit] == [1, 2, 3]) and all(.[];
      .record == "update" and .status == 0 and .result == $completed
      and (.input | test("^" + $port + " [1-3]$")) and .output == .input and (.seconds | type) == "number"
      and .identity == {"family": "6E 00", "member": "00 00", "revision": "02 00 00 00"}
      and (.log | type) == "string")' "$work/update.jsonl"
check "each log named is there" bash -c 'jq -r .log "$1" | while read -r f; do [ -f "$f" ] || exit 1; done' _ "$work/update.jsonl"
check "the table for people is on standard error" grep -q "^Unit  Result" "$work/update.err"
# The logs of a run: named by the run and the unit, the same unit the same
# name, each saying both.
logs_named_by_run_and_unit() { # records
  local run unit log n=0
  run=$(jq -r 'select(.unit == 1) | .log' "$1" | sed -n 's|.*/\(update-.*Z\)-unit-1\.log$|\1|p')
  [ -n "$run" ] || return 1
  while read -r unit log; do
    [ "$(basename "$log")" = "$run-unit-$unit.log" ] && grep -qx "unit $unit of 3 of the run ${run#update-}" "$log" || return 1
    n=$((n + 1))
  done < <(jq -r '"\(.unit) \(.log)"' "$1")
  [ "$n" -eq 3 ]
}
check "each unit's log is named by the run and its unit, and says both" logs_named_by_run_and_unit "$work/update.jsonl"
# The README's example is what the program prints, spacing and key order
# included, so that a literal grep copied from it matches: the same shape
# once every value is blanked.
shape() { sed -E 's/"([^"\\]|\\.)*"(: )?/"S"\2/g; s/-?[0-9]+(\.[0-9]+)?/N/g'; }
readme_example_is_printed() { # README, records
  local documented printed
  documented=$(grep '^{"record": "update"' "$1" | head -n 2 | shape)
  printed=$(head -n 2 "$2" | shape)
  [ -n "$documented" ] && [ "$documented" = "$printed" ]
}
check "the README's update records have the shape the program prints" \
  readme_example_is_printed "$(dirname "$0")/../../README.md" "$work/update.jsonl"

# The largest bench the demo plays, its units answering at once: eight
# workers side by side (the thread-checked build runs this too).
updater-demo --units 8 --delay 0 --update --all --json >"$work/eight.jsonl" 2>/dev/null; rc=$?
check "a bench of eight: status 0 ($rc), units 1 to 8 each completed" \
  bash -c '[ "$1" -eq 0 ] && jq -e -s "[.[] | select(.status == 0) | .unit] == [1, 2, 3, 4, 5, 6, 7, 8]" "$2" >/dev/null' \
  _ "$rc" "$work/eight.jsonl"

# A factory line of 32, with 21 logs of an earlier run in the log folder:
# every unit completes, each keeps its own log (the rotation removes only the
# earlier run's), and every record is whole.
mkdir -p "$work/state/yorl-updater"
for i in $(seq -w 0 20); do echo old >"$work/state/yorl-updater/update-2020-01-01T00-00-$i.000Z.log"; done
updater-demo --units 32 --update --all --json >"$work/line.jsonl" 2>"$work/line.err"; rc=$?
check "a line of 32: status 0 ($rc), units 1 to 32 each completed with its own log" \
  bash -c '[ "$1" -eq 0 ] && jq -e -s "([.[] | select(.status == 0) | .unit] == [range(1; 33)])
      and ([.[].log] | unique | length) == 32" "$2" >/dev/null' _ "$rc" "$work/line.jsonl"
check "every log of the 32 is there; of the earlier run's none" \
  bash -c 'jq -r .log "$1" | while read -r f; do [ -f "$f" ] || exit 1; done
           [ "$(ls "$2" | grep -c "^update-2020")" -eq 0 ] && [ "$(ls "$2" | wc -l)" -eq 32 ]' \
  _ "$work/line.jsonl" "$work/state/yorl-updater"

updater-demo --units 2 --delay 0 --not-in-update-mode --update --all --json >"$work/failed.jsonl" 2>/dev/null; rc=$?
check "a failing bench: status 5 ($rc), each record with its own" \
  bash -c '[ "$1" -eq 5 ] && jq -e -s --arg text "$3" "length == 2 and all(.[]; .status == 5 and .result == \$text)" "$2" >/dev/null' \
  _ "$rc" "$work/failed.jsonl" "$text_not_in_update_mode"

updater-demo --units 2 --list --json >"$work/list.jsonl" 2>/dev/null
check "--list --json: a port record per input and output" \
  quiet jq -e -s 'length == 4 and all(.[]; .record == "port" and (.direction == "input" or .direction == "output")
      and (.name | type) == "string" and (.id | type) == "string")' "$work/list.jsonl"
updater-demo --units 2 --find --json >"$work/find.jsonl" 2>/dev/null
check "--find --json: a unit record per unit, accepted, with its identity" \
  quiet jq -e -s 'length == 2 and all(.[]; .record == "unit" and .accepted and .identity.family == "6E 00")' "$work/find.jsonl"

# The README's example: an ad-hoc command on every bench of an inventory,
# each result kept by --tree, the records read back with jq.
cat >"$work/hosts" <<HOSTS
[benches]
bench-a ansible_connection=local ansible_python_interpreter=/usr/bin/python3
bench-b ansible_connection=local ansible_python_interpreter=/usr/bin/python3
HOSTS
(cd "$work" && ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_HOME=$work/ansible \
   ansible benches -i hosts -m ansible.builtin.command -a "updater-demo --units 3 --delay 0 --update --all --json" \
   --tree results/ >"$work/ansible.out" 2>&1); rc=$?
check "ansible runs it on both benches (status $rc)" test "$rc" -eq 0
summary=$(cd "$work" && jq -r '.stdout_lines[] | fromjson | "\(.unit) \(.status) \(.result)"' results/*)
check "and its results read back: three units completed on each" \
  test "$summary" = "$(printf "%s 0 $text_completed\n" 1 2 3 1 2 3)"
[ "$failed" -eq 0 ] || cat "$work/ansible.out"

printf "json: "; finish
