#!/usr/bin/env bash
# A factory line of 32 units in a real terminal of 80 x 24 (tmux): the units'
# lines cannot fit, so the compact view is shown while they run (the counts
# and the slowest units, redrawn in place), nothing runs past 80 columns, and
# the table at the end still has a row for every unit. Through a pipe the same
# run stays plain lines.
# usage: compact_view_test.sh <path of updater-demo>
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
demo=$(realpath "$1")
work=$(mktemp -d)
socket=compact-view-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
unset DISPLAY XAUTHORITY TMUX
passed=0 failed=0
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
load_program_facts "$(dirname "$demo")" || exit 1

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 24 -s line \
  "$demo --units 32 --delay 20 --update --all; echo \"exit status \$?\" >$work/status; sleep 600"
# What the screen shows, every 100 ms, until the run has ended (or 10 minutes).
for _ in $(seq 6000); do
  tmux -L "$socket" capture-pane -p -t line >>"$work/screens" 2>/dev/null
  [ -s "$work/status" ] && break
  sleep 0.1
done
tmux -L "$socket" capture-pane -p -S - -t line >"$work/final"

check "the run ended with status 0 ($(cat "$work/status" 2>/dev/null))" grep -qx "exit status 0" "$work/status"
check "the compact view was on the screen while the units ran" \
  grep -Eq "^32 units: [0-9]+ done, [0-9]+ running, [0-9]+ failed$" "$work/screens"
check "with the slowest units" grep -Eq "^slowest:( \[[0-9]+\] [0-9]+%)+$" "$work/screens"
check "no line per unit's progress while the view is up" \
  bash -c '! grep -Eq "^\[[0-9]+\] +[0-9]+%" "$1"' _ "$work/screens"
check "no line wider than the terminal" bash -c '! awk "length(\$0) > 80" "$1" | grep -q .' _ "$work/final"
check "the table at the end: a completed row for each of the 32" \
  bash -c '[ "$(grep -Ec "^[0-9]+ +$2" "$1")" -eq 32 ]' _ "$work/final" "$text_completed"

"$demo" --units 32 --delay 0 --update --all >"$work/piped" 2>&1; rc=$?
check "through a pipe: status 0 ($rc), plain lines, no cursor movements" \
  bash -c '[ "$1" -eq 0 ] && ! grep -q $'"'"'\x1b'"'"' "$2" && ! grep -q "^32 units:" "$2"' _ "$rc" "$work/piped"

printf "compact view: "; finish
