#!/usr/bin/env bash
# Runs a command on an X display of its own: a new Xvfb server on the first
# free display number from 100 up (the server's lock file decides, so two of
# these started at once never share one; display :0, which X clients fall back
# to without DISPLAY, is never taken), gone when the command ends. Window tests
# that grab pixels run this way, so that ctest's parallel runs cannot put
# another program's window over the one they look at.
# usage: own_display.sh COMMAND [ARG...]
set -uo pipefail
dir=$(mktemp -d)
xvfb=
cleanup() { [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }; rm -rf "$dir"; }
trap cleanup EXIT
number=
for candidate in $(seq 100 199); do
  rm -f "$dir/ready"; mkfifo "$dir/ready"
  Xvfb ":$candidate" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/ready" 2>"$dir/xvfb.log" &
  xvfb=$!
  # The server writes its number once it accepts clients; a taken number makes
  # it exit, which closes the pipe with nothing written.
  if read -r -t 30 number <"$dir/ready" && [ -n "$number" ]; then break; fi
  wait "$xvfb" 2>/dev/null; xvfb=; number=
done
[ -n "$number" ] || { echo "no Xvfb display could be started:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
DISPLAY=":$number" XAUTHORITY=/dev/null "$@"
