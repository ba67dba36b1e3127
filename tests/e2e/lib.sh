# shellcheck shell=bash
# The end-to-end tests' helpers for the emulator, the window and its lists,
# sourced by tests/e2e/run.sh and run-usb-bench.sh after their variables are
# set ($app, $emulator, $work). The checks, waits and the flash's report are
# tests/support/checks.sh's.
# shellcheck disable=SC2154

# The ports in the updater's lists, as the program itself lists them
# (--list --json, a record a line): the window fills its lists in the same
# order from the same call, and each record has the port's identifier too.
listed_ports() { # -i (updater inputs) | -o (updater outputs)
  local direction=input; [ "$1" = -o ] && direction=output
  env -u DISPLAY "$app" --list --json 2>/dev/null \
    | jq -c --arg direction "$direction" 'select(.record == "port" and .direction == $direction)'
}
# Their names, one a line.
port_names() { listed_ports "$1" | jq -r .name; }

# 0-based position of a port in the updater's list; status 1 when it is not there.
port_index() { # -i | -o, port name
  listed_ports "$1" | jq -s -e --arg name "$2" 'map(.name) | index($name)'
}

port_listed() { port_index -o "$port" >/dev/null; }

# Name of the port with an identifier (JUCE's on ALSA: "C-P" for sequencer port C:P).
port_name() { # identifier
  listed_ports -o | jq -r --arg id "$1" 'select(.id == $id) | .name'
}

if [ -n "${GADGET_RAWMIDI:-}" ]; then
  device="USB MIDI device"
  emulator_port=(--rawmidi "$GADGET_RAWMIDI")
  port=$(port_name "${HOST_SEQ/:/-}")
else
  device="ALSA sequencer virtual ports"
  # shellcheck disable=SC2034  # start_emulator's
  emulator_port=()
  port=$emulator_port_name
fi

# The emulator (start_emulator, stop_emulator of tests/support/checks.sh) is
# started once its port is in the updater's list.
# shellcheck disable=SC2034  # start_emulator's
emulator_listed=port_listed

# A bench of units, each a device emulator of its own, its flash in
# $work/unitN.bin and its log in $work/unitN.txt; $every_unit holds options
# for every unit. On virtual ports unit N's ports are "K4x Unit N"; over USB
# MIDI (usb-midi-rig.sh -G N) unit N answers on gadget N's raw MIDI side.
# Units still running from before are stopped first.
unit_pids=()
start_units() { # count, options of unit 2...
  local count=$1; shift
  local n rawmidi where extra
  stop_units
  for n in $(seq "$count"); do
    if [ -n "${GADGET_RAWMIDI:-}" ]; then
      rawmidi=GADGET_RAWMIDI; [ "$n" -gt 1 ] && rawmidi=GADGET_RAWMIDI_$n
      where=(--rawmidi "${!rawmidi}")
    else
      where=(--name "K4x Unit $n")
    fi
    extra=(${every_unit[@]+"${every_unit[@]}"}); [ "$n" -eq 2 ] && extra+=("$@")
    rm -f "$work/unit$n.bin" "$work/unit$n.txt"
    "$emulator" "${where[@]}" --flash-out "$work/unit$n.bin" --log-out "$work/unit$n.txt" \
      ${extra[@]+"${extra[@]}"} >"$work/unit$n.out" 2>&1 &
    unit_pids+=($!)
  done
  for n in $(seq "$count"); do wait_for 30 grep -q "ready" "$work/unit$n.out" || return 1; done
  [ -n "${GADGET_RAWMIDI:-}" ] || wait_for 30 units_listed "$count"
}
# Every unit's port is in the updater's list (one listing for all of them).
units_listed() { # count
  local names n
  names=$(port_names -o) || return 1
  for n in $(seq "$1"); do grep -qxF "K4x Unit $n" <<<"$names" || return 1; done
}
stop_units() {
  local pid
  for pid in ${unit_pids[@]+"${unit_pids[@]}"}; do kill -INT "$pid"; wait "$pid"; done
  unit_pids=()
}
unit_holds_images() { # unit number
  cp "$work/unit$1.bin" "$flash" 2>/dev/null && flash_holds_images
}

# A box or a list's menu over the window: other_windows, box_shown and
# box_gone of tests/support/checks.sh.
# The box that ends a long step (an update, a device's retries) is looked for
# once a second, not five times: in the guest's software emulation each look
# costs a tenth of a second or more of a core (its processes), which the
# update it waits for needs; and a box stays until it is closed, so the wait
# ends at most a second late.
wait_for_box() { # ceiling in seconds
  local end=$((SECONDS + $1))
  until box_shown; do [ $SECONDS -ge "$end" ] && return 1; sleep 1; done
}

start_app() {
  "$app" >"$work/app.out" 2>&1 & app_pid=$!
  wait_for 60 find_window || return 1
  sleep 1
  find_window || return 1
  cx=$((X + panel_left)) cy=$((Y + panel_top))   # the panel inside JUCE's border and title bar
}

# The steps through the window confirm themselves before the next one: the
# guest runs without hardware virtualisation and, on a busy host, a click or a
# key can take seconds to reach the program. The ceilings below are that
# generous for this reason; each wait ends as soon as its step has happened.

# What a list shows, read off the screen: until Execute the screen is the only
# witness of the choice (JUCE has no accessibility bridge on Linux to ask, and
# the update's log names the ports only once it starts, which start_update
# checks too): its text area, enlarged for tesseract. Only letters and
# digits are compared, lower case, which is what OCR reads reliably.
list_text() { # the list (input_list, output_list)[, enlargement in %]
  local x=${1}_x y=${1}_y
  import -window root -crop "300x22+$((cx + ${!x} + 2))+$((cy + ${!y} + 1))" +repage -resize "${2:-400}%" -colorspace Gray \
    "$work/list.png" 2>/dev/null || return 1
  tesseract "$work/list.png" - --psm 7 2>/dev/null
}
# "!" and "|" are an "I" misread (no port name here has them).
letters() { tr '!|' 'i' | tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]'; }
# Read at two enlargements: a misreading of one is seldom a misreading of both.
list_shows() { # the list, name
  local scale
  for scale in 400 300; do
    [ "$(list_text "$1" "$scale" | letters)" = "$(printf '%s' "$2" | letters)" ] && return 0
  done
  return 1
}

# The middle of a menu's entry on the screen: the menu's window holds its
# entries one below the other in rows of equal height.
menu_entry_y() { # the menu's top, its height, the entry's index (0-based), entries
  echo $(($1 + $2 * (2 * $3 + 1) / (2 * $4)))
}

# Opens a list (panel coordinates of its centre) and clicks the entry at
# index in its menu (the menu's own window, menu_entry_y). A click, not keys:
# keys reach the menu only once JUCE has made it modal, which on a busy
# machine can come well after its window shows (a Return sent between the two
# went to the list and was lost); a click on the menu's window is the menu's
# whatever the moment. Then the list must show the name.
# A list whose menu has not come is clicked again: once its menu closed by
# itself at once (JUCE closes a menu when it sees no window of its own with
# the focus, which a busy display without a window manager can briefly say),
# and the list had the focus and no menu.
choose() { # the list (input_list, output_list), index, entries in the list, name
  local x=${1}_cx y=${1}_cy menu geometry X Y WIDTH HEIGHT try
  for try in 1 2 3; do
    xdotool mousemove $((cx + ${!x})) $((cy + ${!y})) click 1
    wait_for 30 box_shown && break
    echo "   the list's menu did not open after click $try"
  done
  box_shown || { echo "   the list's menu did not open"; return 1; }
  sleep 0.5   # a menu takes no click in its first 250 ms
  # The button is held a moment, as a hand does: JUCE's menu also follows the
  # button by polling. A click it still missed leaves the menu open, and the
  # entry is clicked again (only while the menu is there to take it).
  for try in 1 2 3; do
    menu=$(other_windows | head -n 1)
    [ -n "$menu" ] || break
    geometry=$(xdotool getwindowgeometry --shell "$menu" 2>/dev/null) && eval "$geometry" || break
    xdotool mousemove $((X + WIDTH / 2)) "$(menu_entry_y "$Y" "$HEIGHT" "$2" "$3")"
    sleep 0.2
    xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
    wait_for 20 box_gone && break
    echo "   the list's menu is still open after click $try"
  done
  box_gone || { echo "   the list's menu did not close"; return 1; }
  wait_for 30 list_shows "$1" "$4" || { echo "   the list shows \"$(list_text "$1")\""; return 1; }
}

# Brightness of Execute's face (0-100): its text turns light when disabled.
execute_brightness() {
  import -window root -crop "$((execute_w - 10))x$((execute_h - 10))+$((cx + execute_x + 5))+$((cy + execute_y + 5))" +repage -colorspace gray \
    -format '%[fx:int(100*mean)]' info: 2>/dev/null
}
# Execute has taken the click: it is disabled (the update runs) or a box is
# open (the update could not start).
execute_taken() { # brightness before the click
  box_shown || [ "$(execute_brightness)" -gt "$(($1 + 3))" ]
}
press_execute() {
  local before; before=$(execute_brightness)
  xdotool mousemove $((cx + execute_cx)) $((cy + execute_cy)) click 1
  wait_for 60 execute_taken "$before"
}

# The update the program started was on the ports chosen: its log, written
# as it starts, names the ports the lists showed at Execute.
logged_ports_are() { # name
  # The newest: the logs' names sort by their start time.
  local log; log=$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | sort | tail -n 1)
  [ -n "$log" ] && grep -qx "input: $1" "$log" && grep -qx "output: $1" "$log"
}

# Starts one update through the window: the emulator's ports chosen, Execute
# pressed, the Identity request seen by the device. Each step is a check of
# its own, so that a failure names the step (and keeps a screenshot).
start_update() {
  local input output
  rm -rf "$XDG_STATE_HOME"
  check "the lists offer \"$port\"" eval 'input=$(port_index -i "$port") && output=$(port_index -o "$port")' \
    && check "the Input Device list shows \"$port\"" choose input_list "$input" "$(port_names -i | wc -l)" "$port" \
    && check "the Output Device list shows \"$port\"" choose output_list "$output" "$(port_names -o | wc -l)" "$port" \
    && check "Execute takes the click" press_execute \
    && check "the update started on the chosen ports" wait_for 120 logged_ports_are "$port" \
    && check "the device receives the Identity request" wait_for 120 log_has "^identity "
}

# Runs one update to its box. Sets $box_title to the title of the box that
# ended it, and leaves it unset when none came.
run_update() {
  unset box_title
  start_update || return 1
  local started; started=$(date +%s.%N)
  wait_for_box 1200 || return 1
  local took; took=$(awk -v a="$(date +%s.%N)" -v b="$started" "BEGIN { printf \"%.1f\", a - b }")
  local box
  top_box || return 1
  box_title=$(xdotool getwindowname "$box")
  echo "   box \"$box_title\" shown ${took} s after Execute"
  close_box "$box"
}

# Return closes a box (its "OK"), once the box has the keyboard focus: sent
# earlier, the key would go to the window below.
close_box() { # box window
  wait_for 60 bash -c "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = '$1' ]" \
    || { echo "   the box never got the keyboard focus"; return 1; }
  xdotool key Return
  wait_for 60 box_gone || { echo "   Return did not close the box"; return 1; }
}

# Exit is clicked again while the program still runs: a click that comes as
# a busy guest's window has only just been found can be lost (once seen
# beside two CPU hogs: the window idle a minute later, Exit never pressed).
# A second click on a program already on its way out changes nothing.
app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
quit_with_exit() {
  local try
  for try in 1 2 3; do
    xdotool mousemove $((cx + exit_cx)) $((cy + exit_cy)) click 1
    wait_for 30 app_gone && break
    echo "   the program still runs 30 s after click $try on Exit"
  done
  app_gone || return 1
  wait "$app_pid"; local rc=$?; app_pid=
  return $rc
}


# An error box is open over the window: check it, dismiss it, quit with Exit.
check_error_box_then_exit() {
  local box
  check "the box is titled $text_error_title" box_shown --title "$text_error_title"
  top_box
  check "Return closes the box" close_box "$box"
  check "Exit quits cleanly" quit_with_exit
}

log_has() { grep -q "$1" "$work/log.txt" 2>/dev/null; }
# The device's record: every Code packet came once, and every request was
# answered with status 0.
check_every_packet_once_accepted() {
  check "every Code packet sent once" test -z "$(awk '$1 == "code" { print $2 }' "$work/log.txt" | sort | uniq -d)"
  check "no request lost or refused" test -z "$(grep -v ' status 0$' "$work/log.txt")"
}
code_packets_received() { local n; n=$(grep -c '^code ' "$work/log.txt" 2>/dev/null); [ "${n:-0}" -ge "$1" ]; }

no_overrun_in_kernel_log() { ! dmesg | grep -q "output buffer overrun"; }

# A whole command-line update that must succeed on a device that takes
# every packet once, with the emulator's options given: its status, the
# flash, and the device's record of each packet (its output in
# $work/cli-once.out). Fails only when the emulator did not start.
cli_update_every_packet_once() { # title, emulator options...
  local title=$1 rc; shift
  echo "e2e: $title ($port)"
  check "emulator ports appear" start_emulator "$@" || return 1
  env -u DISPLAY "$app" --update --port "$port" >"$work/cli-once.out" 2>"$work/cli-once.err"; rc=$?
  tail -n 3 "$work/cli-once.out" | sed 's/^/   /'
  check "exit status 0 (was $rc)" test "$rc" -eq 0
  stop_emulator
  check_flash_holds_images
  check_every_packet_once_accepted
  return 0   # the update ran: the caller's checks of its record follow
}

# A whole update through a new window that must succeed, with the emulator
# started: the update's box has no title and Exit quits the program; then the
# emulator is stopped and its flash must hold every image.
update_in_window_succeeds() {
  if check "updater window appears" start_app; then
    check "update ends with a message box" run_update
    check_after $? "success box has no title" test "${box_title-x}" = ""
    check "Exit quits cleanly" quit_with_exit
  fi
  stop_emulator
  check_flash_holds_images
}

# A whole update that must succeed; emulator options add faults it must survive.
successful_update() { # title, emulator options...
  local title=$1; shift
  echo "e2e: $title through the $device ($port)"
  if check "emulator ports appear" start_emulator "$@"; then
    update_in_window_succeeds
    check "completion received"          log_has "^completion "
    if [ -n "${GADGET_RAWMIDI:-}" ]; then
      check "no MIDI output buffer overrun in the kernel log" no_overrun_in_kernel_log
    fi
  fi
}
