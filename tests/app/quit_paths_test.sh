#!/usr/bin/env bash
# Quitting the real program in every state it can be in, every way a user or
# the system can ask: Ctrl-C (SIGINT), SIGTERM, the window manager's close
# (WM_DELETE_WINDOW) and Exit. Each run must end by itself with status 0 and
# leave no process behind. Run by ctest under Xvfb.
# usage: quit_paths_test.sh <YorlUpdater> <updater-demo> <wm_close>
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
app=$1 demo=$2 wm_close=$3
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 0; }
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
load_program_facts "$(dirname "$app")" || exit 1

work=$(mktemp -d)
export XDG_STATE_HOME=$work/state   # the demo's update logs
app_pid='' atoms_pid=''
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  [ -n "$atoms_pid" ] && kill "$atoms_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0 runs=0

# The window manager's atoms, as a desktop has them (see wm_close.c).
"$wm_close" --hold-atoms >"$work/atoms" & atoms_pid=$!

# A box over the window, or before it: box_shown, box_gone and box_focused of
# tests/support/checks.sh, of the program's process.

click() { xdotool mousemove $((X + panel_left + $1)) $((Y + panel_top + $2)) click 1; }   # panel coordinates
# Starts a program and waits until its window can be used (under load a window
# can be found before it takes clicks).
start() { "$@" & app_pid=$!; wait_for 60 find_window_of "$app_pid" && sleep 0.5; }
# Execute; pressed again if what it should bring does not come (a click lost
# while the machine is busy; once the update runs, Execute is disabled).
execute() { # [condition...]
  click "$execute_cx" "$execute_cy"
  [ $# -eq 0 ] && return 0
  wait_for 10 "$@" || { click "$execute_cx" "$execute_cy"; wait_for 60 "$@"; }
}
# The demo's update log says what it has sent so far (written as it runs).
sent() { grep -qs " send $1" "$XDG_STATE_HOME"/yorl-updater/update-*.log; }

wait_for 60 grep -q ready "$work/atoms" || { echo "FAIL: wm_close --hold-atoms did not start"; exit 1; }

# A copy of the program whose first image is missing: its first image box
# shows before the window.
mkdir -p "$work/bin" "$work/share/yorl-updater"
cp "$app" "$work/bin/"
cp -r "$(dirname "$app")/../share/yorl-updater/firmware" "$work/share/yorl-updater/"
rm "$work/share/yorl-updater/firmware/${image_files[0]}"
broken_app=$work/bin/$(basename "$app")

# state: how to start the program, and how to bring it into the state.
enter() { # state
  case $1 in
    idle)          start "$app" ;;
    image-box)     "$broken_app" & app_pid=$!; wait_for 60 box_shown ;;
    waiting-reply) start "$demo" --faults drop:identity#1 && execute sent identity ;;
    mid-update)    start "$demo" --delay 200 && execute sent code ;;   # half a minute of Code packets
    error-box)     start "$demo" --not-in-update-mode && execute box_shown ;;
    success-box)   start "$demo" --delay 0 && execute box_shown ;;
    ended)         start "$demo" --not-in-update-mode && execute box_shown && wait_for 60 box_focused \
                     && xdotool key Return && wait_for 60 box_gone ;;
  esac
}

quit() { # way
  case $1 in
    SIGINT)   kill -INT "$app_pid" ;;
    SIGTERM)  kill -TERM "$app_pid" ;;
    wm-close) "$wm_close" "$window" ;;
    Exit)     sleep 0.3; click "$exit_cx" "$exit_cy" ;;
  esac
}

run() { # state, way
  runs=$((runs + 1))
  window='' app_pid=''
  rm -rf "$XDG_STATE_HOME"
  if ! enter "$1"; then
    fail "$1: the program did not reach the state"
    kill -9 "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; return
  fi
  sleep 0.3
  quit "$2"
  local rc
  # It ends within the worker's 2 s stop timeout and the window's teardown;
  # the ceiling is for a busy machine.
  if wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null"; then
    wait "$app_pid"; rc=$?
  else
    kill -9 "$app_pid"; wait "$app_pid" 2>/dev/null; rc="none (still running after 60 s)"
  fi
  app_pid=
  if [ "$rc" = 0 ]; then
    ok "$1, $2: exit status 0"
  else
    fail "$1, $2: exit status $rc"
  fi
}

for state in idle waiting-reply mid-update error-box success-box; do
  for way in SIGINT SIGTERM wm-close; do run $state $way; done
done
for way in SIGINT SIGTERM; do run image-box $way; done
run idle Exit
run ended Exit

echo "$runs runs"
finish
