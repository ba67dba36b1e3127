#!/usr/bin/env bash
# Runs a command on an X display of its own: a new Xvfb server on the first
# free display number (the server picks it, so two of these started at once
# never share one), gone when the command ends. Window tests that grab pixels
# run this way, so that ctest's parallel runs cannot put another program's
# window over the one they look at.
# usage: own_display.sh COMMAND [ARG...]
set -uo pipefail
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$fifo_dir"; }
trap cleanup EXIT
read -r -t 30 number <"$fifo_dir/display" || { echo "Xvfb did not start:" >&2; cat "$fifo_dir/xvfb.log" >&2; exit 1; }
DISPLAY=":$number" "$@"
