# shellcheck shell=bash
# Helpers shared by the shell tests (sourced): a check line each, polling,
# and the emulated flash compared with the images. The caller sets $passed,
# $failed, $images (the images' folder) and $flash (the emulator's flash file).
#
# Where TEST_ARTIFACTS names a folder and a display is set, each failing check
# leaves a screenshot of the whole display there, named after the check, so
# that a failure on a busy CI machine shows what the screen held at that step.

check() { # description, command...
  local what=$1; shift
  if "$@"; then
    echo "ok - $what"; passed=$((passed + 1))
  else
    echo "FAIL - $what"; failed=$((failed + 1))
    keep_screenshot "$what"
    return 1
  fi
}

# A step's outcome where no one command says it (the case tests it itself).
ok() { echo "ok - $*"; passed=$((passed + 1)); }
fail() { echo "FAIL - $*"; failed=$((failed + 1)); keep_screenshot "$*"; }
# The summary line; its status is 0 when nothing failed.
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; }

# A check that stands on an earlier one: it fails, never passes by default,
# when what it depends on did not hold.
check_after() { # earlier check's status (0 held), description, command...
  local held=$1; shift
  if [ "$held" -eq 0 ]; then check "$@"; else check "$1 (not reached: an earlier step failed)" false; fi
}

keep_screenshot() { # what failed
  [ -n "${TEST_ARTIFACTS:-}" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null || return 0
  mkdir -p "$TEST_ARTIFACTS" || return 0
  local name file
  name=$(printf '%s' "$1" | tr -c 'A-Za-z0-9' '-' | tr -s '-' | cut -c 1-60)
  file=$TEST_ARTIFACTS/$(date +%H%M%S)-$name.png
  import -window root "$file" 2>/dev/null && echo "   screenshot: $file"
  return 0
}

# The program's facts as the build writes them (bin/program-facts.sh, from its
# sources: the panel's layout, input_list_cx, execute_x, ...; window_title;
# the boxes' texts, text_completed, text_timeout_4, ...), and where JUCE's
# window puts the panel: inside its 1-pixel border and below its 26-pixel
# title bar.
load_program_facts() { # the build's bin folder
  [ -f "$1/program-facts.sh" ] || { echo "no $1/program-facts.sh: build first (tools/test.sh)" >&2; return 1; }
  # shellcheck source=/dev/null
  . "$1/program-facts.sh"
  # Without the finder every look for a box would find none: a box never
  # shown, one never gone unseen. A build the window scripts use builds it.
  program_windows=$1/program-windows
  [ -x "$program_windows" ] || { echo "no $program_windows: build its target program-windows" >&2; return 1; }
}
# shellcheck disable=SC2034  # the callers' positions
panel_left=1 panel_top=27

# Sets $window and its X, Y, WIDTH, HEIGHT once the program's main window
# (titled $window_title, of load_program_facts) can be measured: under load a
# window can be found while JUCE is still setting it up and be gone (X
# BadWindow) when its geometry is read. find_window_of takes only a window of
# that process; find_window any (a Wine program's window is no process of
# the caller's).
# shellcheck disable=SC2154  # window_title
find_window_of() { # pid, or "" for any
  local geometry
  window=$(xdotool search --onlyvisible ${1:+--pid "$1"} --name "^$window_title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) && eval "$geometry" \
    && [ -n "${WIDTH:-}" ]
}
find_window() { find_window_of ""; }

# The program's windows besides its main window $window (unset or empty
# before it shows): its message boxes and a list's open menu, topmost first,
# one id a line. program-windows (tests/support/program_windows.c) says which
# windows count; the program is $app_pid's, or for a Wine program (whose
# windows belong to no process of the caller's) the one whose windows are of
# the class $app_class. With --title TITLE only the boxes of that title.
other_windows() { # [--title TITLE]
  # shellcheck disable=SC2154  # program_windows, of load_program_facts
  if [ -n "${app_class:-}" ]; then
    "$program_windows" --class "$app_class" --except "${window:-0}" "$@" 2>/dev/null
  else
    "$program_windows" --pid "$app_pid" --except "${window:-0}" "$@" 2>/dev/null
  fi
}
box_shown() { [ -n "$(other_windows "$@")" ]; }
box_gone() { [ -z "$(other_windows)" ]; }
# Sets $box: the topmost of them, once there is one.
top_box() { box=$(other_windows | head -n 1); [ -n "$box" ]; }
# One of them has the keyboard focus (keys sent before would go to the window
# below it). The list is taken whole first: grep -q ending early would fail
# the pipe.
box_focused() {
  local focus list; focus=$(xdotool getwindowfocus 2>/dev/null) list=$(other_windows)
  [ -n "$focus" ] && grep -qx "$focus" <<<"$list"
}

# Polls a command until it succeeds or the seconds run out. The seconds are
# a ceiling, not an expected time: the wait ends as soon as the command
# succeeds, so a ceiling sized for a busy machine costs a quiet one nothing.
wait_for() { # seconds, command...
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge "$end" ] && return 1; sleep 0.2; done
}

# The stand-alone device emulator, $emulator, saving its flash to $flash and
# its record of requests, a line each, to $work/log.txt; on the ports that
# $emulator_port's options give it (its own virtual ones without), with the
# options given here. Started once it says it is ready and, where the caller
# sets $emulator_listed to a command, once that holds too (its port is
# listed). Sets $emulator_pid.
# shellcheck disable=SC2154  # the caller's emulator, flash, work, emulator_port
start_emulator() { # emulator options...
  rm -f "$flash" "$work/log.txt" "$work/emulator.out"
  "$emulator" --flash-out "$flash" --log-out "$work/log.txt" ${emulator_port[@]+"${emulator_port[@]}"} "$@" \
    >"$work/emulator.out" 2>&1 &
  emulator_pid=$!
  wait_for 30 grep -q "ready" "$work/emulator.out" && wait_for 10 "${emulator_listed:-true}"
}
# Stops it (its flash and record are then saved); after a failure, shows the
# last requests it received.
stop_emulator() {
  kill -INT "$emulator_pid"; wait "$emulator_pid"; emulator_pid=
  if [ "$failed" -gt 0 ] && [ -f "$work/log.txt" ]; then
    echo "   emulator's last requests:"; tail -n 5 "$work/log.txt" | sed 's/^/     /'
  fi
}

# What the emulated device's saved $flash holds of the $images, a line per
# region of the device's own table ("FS at 0x1DD000: holds its image"; or
# "erased", "holds the first 3 of 1571 packets", "differs at 0x1DD010"):
# device-emulator --check-flash, the caller's $emulator or the build's.
# $images and $flash are the caller's.
# shellcheck disable=SC2154
flash_report() {
  "${emulator:-build/bin/device-emulator}" --check-flash "$flash" --images "$images"
}
flash_holds_images() { flash_report >/dev/null; }
# What one image's region holds: "holds its image", "erased", ...
region_state() { # image
  flash_report | sed -n "s/^$1 at [^:]*: //p"
}
# A check per region, and one that none was left out.
check_flash_holds_images() {
  local report line status=0
  report=$(flash_report) || status=$?
  while IFS= read -r line; do
    [ -n "$line" ] && check "$line" test "${line#*: }" = "holds its image"
  done <<<"$report"
  check "the flash holds every image" test "$status" -eq 0
}
