#!/usr/bin/env bash
# End to end over real MIDI, as a user runs it: the stand-alone device emulator
# on virtual ALSA sequencer ports, the real updater under X, its two lists set to
# the emulator's ports and Execute pressed with xdotool, the message box
# dismissed, Exit clicked; then the emulator's flash is checked against the
# images the build ships. Needs a Linux machine with the ALSA sequencer
# (/dev/snd/seq), and xdotool, xvfb and alsa-utils; CI runs it in a QEMU guest
# (tests/e2e/run-in-vm.sh).
#
# Inside tests/vm/usb-midi-rig.sh (GADGET_RAWMIDI and HOST_SEQ set) the
# device is a USB MIDI device instead: the emulator answers on the gadget's raw
# MIDI side and the updater talks to the USB device's sequencer port through the
# kernel's USB MIDI stack; the kernel log must then show no output overrun
# (tests/e2e/run-usb-in-vm.sh).
#
# usage: tests/e2e/run.sh [build folder]     exit status: 0 all passed, 1 a failure, 77 no ALSA sequencer
# The window's layout and title come from the build (load_panel_layout).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build}")
app=$build/bin/YorlUpdater
emulator=$build/bin/device-emulator
images=$build/share/yorl-updater/firmware

[ -e /dev/snd/seq ] || { echo "e2e: no ALSA sequencer (/dev/snd/seq): skipped"; exit 77; }
for tool in xdotool aconnect import tesseract; do
  command -v $tool >/dev/null || { echo "e2e: $tool is missing"; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$build"
fi

work=$(mktemp -d)
export XDG_STATE_HOME=$work/state   # the updater's logs
# Screenshots of failing steps, kept in the build folder (which the guest
# shares with the host).
export TEST_ARTIFACTS=${TEST_ARTIFACTS:-$build/test-artifacts/e2e}
passed=0 failed=0
emulator_pid='' app_pid=''
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# check, wait_for and what the emulator's $flash holds (check_flash_holds_images, region_state)
flash=$work/flash.bin
. tests/support/checks.sh
load_panel_layout "$build/bin" || exit 1

# The ports in the updater's list, one a line: JUCE lists the ports of every
# client but the System client, in client then port order, as aconnect does.
port_names() { # -i (updater inputs) | -o (updater outputs)
  aconnect "$1" | awk '
    /^client / { client = $2 + 0; next }
    client > 0 && /^ +[0-9]+ / { port = $0; sub(/^ +[0-9]+ \047/, ""); sub(/ *\047.*$/, ""); print }'
}

# 0-based position of a port in the updater's list.
port_index() { # -i | -o, port name
  port_names "$1" | awk -v name="$2" '$0 == name { print NR - 1; found = 1; exit } END { if (! found) exit 1 }'
}

port_listed() { port_index -o "$port" >/dev/null; }

# Name of the sequencer port C:P as aconnect shows it.
port_name() {
  aconnect -l | awk -v c="${1%%:*}" -v p="${1##*:}" '
    /^client / { client = $2 + 0; next }
    client == c && $1 + 0 == p && /^ +[0-9]+ / { sub(/^ +[0-9]+ \047/, ""); sub(/ *\047.*$/, ""); print; exit }'
}

if [ -n "${GADGET_RAWMIDI:-}" ]; then
  device="USB MIDI device"
  emulator_port=(--rawmidi "$GADGET_RAWMIDI")
  port=$(port_name "$HOST_SEQ")
else
  device="ALSA sequencer virtual ports"
  emulator_port=()
  port="K4x Emulator"
fi

start_emulator() { # emulator options...
  rm -f "$work/flash.bin" "$work/log.txt" "$work/emulator.out"
  "$emulator" --flash-out "$work/flash.bin" --log-out "$work/log.txt" ${emulator_port[@]+"${emulator_port[@]}"} "$@" \
    >"$work/emulator.out" 2>&1 &
  emulator_pid=$!
  wait_for 30 grep -q "ready" "$work/emulator.out" && wait_for 10 port_index -o "$port" >/dev/null
}

stop_emulator() {
  kill -INT "$emulator_pid"; wait "$emulator_pid"; emulator_pid=
  if [ "$failed" -gt 0 ] && [ -f "$work/log.txt" ]; then
    echo "   emulator's last requests:"; tail -n 5 "$work/log.txt" | sed 's/^/     /'
  fi
}

# The program's windows over its main window: a message box or a list's menu
# (JUCE may also map a screen-sized window of its own, and thin shadows).
other_windows() {
  local w geometry X Y WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) && eval "$geometry" || continue
    [ "$WIDTH" -gt 40 ] && [ "$WIDTH" -lt 1000 ] && [ "$HEIGHT" -gt 20 ] && echo "$w"
  done
}
box_shown() { [ -n "$(other_windows)" ]; }
box_gone() { [ -z "$(other_windows)" ]; }

# Sets $window and its X, Y, WIDTH, HEIGHT once the window is there to stay
# (a window found while it is being set up can vanish again).
find_window() {
  window=$(xdotool search --onlyvisible --name "^$window_title\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && local geometry && geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) \
    && eval "$geometry"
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

# What a list shows, read off the screen (JUCE has no accessibility bridge on
# Linux to ask): its text area, enlarged for tesseract. Only letters and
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

# Opens a list (panel coordinates of its centre) and clicks the entry at
# index in its menu: the menu's own window, its entries one below the other
# in equal rows. A click, not keys: keys reach the menu only once JUCE has made
# it modal, which on a busy machine can come well after its window shows (a
# Return sent between the two went to the list and was lost); a click on the
# menu's window is the menu's whatever the moment. Then the list must show the
# name.
choose() { # the list (input_list, output_list), index, entries in the list, name
  local x=${1}_cx y=${1}_cy
  xdotool mousemove $((cx + ${!x})) $((cy + ${!y})) click 1
  wait_for 60 box_shown || { echo "   the list's menu did not open"; return 1; }
  sleep 0.5   # a menu takes no click in its first 250 ms
  local menu geometry X Y WIDTH HEIGHT try
  # The button is held a moment, as a hand does: JUCE's menu also follows the
  # button by polling. A click it still missed leaves the menu open, and the
  # entry is clicked again (only while the menu is there to take it).
  for try in 1 2 3; do
    menu=$(other_windows | head -n 1)
    [ -n "$menu" ] || break
    geometry=$(xdotool getwindowgeometry --shell "$menu" 2>/dev/null) && eval "$geometry" || break
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * $2 + 1) / (2 * $3)))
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
  wait_for 1200 box_shown || return 1
  local took; took=$(awk -v a="$(date +%s.%N)" -v b="$started" "BEGIN { printf \"%.1f\", a - b }")
  local box
  box=$(xdotool search --onlyvisible --pid "$app_pid" | grep -v "^$window$" | head -n 1)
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

quit_with_exit() {
  xdotool mousemove $((cx + exit_cx)) $((cy + exit_cy)) click 1
  wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null" || return 1
  wait "$app_pid"; local rc=$?; app_pid=
  return $rc
}


# An "ERROR" box is open over the window: check it, dismiss it, quit with Exit.
check_error_box_then_exit() {
  local box; box=$(xdotool search --onlyvisible --pid "$app_pid" | grep -v "^$window$" | head -n 1)
  check "the box is titled ERROR" test "$(xdotool getwindowname "$box" 2>/dev/null)" = "ERROR"
  check "Return closes the box" close_box "$box"
  check "Exit quits cleanly" quit_with_exit
}

log_has() { grep -q "$1" "$work/log.txt" 2>/dev/null; }
code_packets_received() { [ "$(grep -c '^code ' "$work/log.txt" 2>/dev/null)" -ge "$1" ]; }

no_overrun_in_kernel_log() { ! dmesg | grep -q "output buffer overrun"; }

# A whole update that must succeed; emulator options add faults it must survive.
successful_update() { # title, emulator options...
  local title=$1; shift
  echo "e2e: $title through the $device ($port)"
  if check "emulator ports appear" start_emulator "$@" && check "updater window appears" start_app; then
    check "update ends with a message box" run_update
    check_after $? "success box has no title" test "${box_title-x}" = ""
    check "Exit quits cleanly" quit_with_exit
    stop_emulator
    check_flash_holds_images
    check "completion received"          log_has "^completion "
    if [ -n "${GADGET_RAWMIDI:-}" ]; then
      check "no MIDI output buffer overrun in the kernel log" no_overrun_in_kernel_log
    fi
  fi
}

successful_update "whole update"
# Two lost replies to the third packet (resent after its 4 s wait each) and unrelated
# notes and SysEx from the device before the first replies.
successful_update "update with lost replies and MIDI noise" --faults "drop:code#3x2,noise:any#1x6"
check "the third packet was resent after two lost replies" \
  test "$(grep -c '^code 0x1df000 4096 status -1 dropped' "$work/log.txt")" -eq 2

# Over virtual ports only (the USB case already moves two full-size images):
# the fifth packet's reply comes 4.5 s late, after its 4 s wait and the
# resend; the resend's reply 4.2 s after it; the next packet is lost on the
# way. Neither late reply may be taken for that packet: it must be sent again
# and the flash must hold every image.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  successful_update "update with late replies and a lost packet" \
    --faults "delay:code#5=4500,delay:code#6=4200,lose:code#7"
  # (How many polls a wait of 4 s takes depends on the machine: in a slow guest
  # the fifth packet's reply may still be in time; the lost packet is then a
  # later one. Either way it must have been sent again and written.)
  lost=$(awk '/ lost/ { print $2; exit }' "$work/log.txt")
  check "a packet was lost, then sent again and written ($lost)" \
    test -n "$lost" -a "$(grep -c "^code $lost 4096 status 0" "$work/log.txt")" -eq 1
  echo "   the device's requests around them:"
  grep '^code 0x1e[0-3]000 ' "$work/log.txt" | sed 's/^/     /'
fi

echo "e2e: device not in its update mode ($port)"
if check "emulator ports appear" start_emulator --not-in-update-mode && check "updater window appears" start_app; then
  check "update ends with a message box" run_update
  check_after $? "the box is titled ERROR" test "${box_title-}" = "ERROR"
  check "Exit quits cleanly" quit_with_exit
  stop_emulator
  check "update-mode request answered with status 11" log_has "^update-mode .* status 11"
  check_after $? "no erase received" bash -c "! grep -q '^erase' '$work/log.txt'"
fi

# The device goes away mid-update (its ports vanish, as when a USB cable is
# pulled) and comes back keeping its half-written flash; the program shows one
# timeout box and quits cleanly; started again, it repairs the device.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  echo "e2e: the device goes away mid-update and comes back ($port)"
  # 300 ms a reply: 26 s of Code packets before Main's, time enough for a
  # busy machine to see the fifth and take the device away.
  if check "emulator ports appear" start_emulator --delay 300 && check "updater window appears" start_app; then
    check "update started" start_update
    # Gone in the middle of the first image's Code packets (FS: 74 of them).
    check "Code packets are being written" wait_for 120 code_packets_received 5
    stop_emulator                          # the ports vanish; the flash is what the device keeps
    cp "$work/flash.bin" "$work/kept.bin"
    fs_state=$(region_state FS)
    echo "   device gone after $(grep -c '^code' "$work/log.txt") Code packets; FS: $fs_state"
    check "Main was erased and is not written" test "$(region_state Main)" = "erased"
    check "Code packets had been written (FS: $fs_state)" bash -c '[[ $1 == "holds the first "* ]]' _ "$fs_state"
    # (Seven sends of the packet in flight, each waited for 4 s, the time a
    # full packet may need on the slowest MIDI cable.)
    check "one box follows" wait_for 180 box_shown
    check_error_box_then_exit
    if check "the device comes back with the flash it kept" start_emulator --flash-in "$work/kept.bin" \
       && check "updater window appears" start_app; then
      check "update ends with a message box" run_update
      check_after $? "success box has no title" test "${box_title-x}" = ""
      check "Exit quits cleanly" quit_with_exit
      stop_emulator
      check_flash_holds_images
    fi
  fi

  # Gone while the program is idle: Execute with the stale choice says so at once.
  echo "e2e: the device goes away before Execute ($port)"
  if check "emulator ports appear" start_emulator && check "updater window appears" start_app; then
    input=$(port_index -i "$port"); output=$(port_index -o "$port")
    if check "the Input Device list shows \"$port\"" choose input_list "$input" "$(port_names -i | wc -l)" "$port" \
       && check "the Output Device list shows \"$port\"" choose output_list "$output" "$(port_names -o | wc -l)" "$port"; then
      stop_emulator
      # The box comes at once: opening the vanished port fails (the ceiling
      # is for a slow guest; an update that started would take 90 s).
      check "Execute takes the click" press_execute
      check "a box, not an update" wait_for 30 box_shown
      check_error_box_then_exit
    fi
  fi
fi

# Through the USB MIDI device: the cable pulled during the Code packets (the
# gadget unbound) and plugged back; the device (the emulator, waiting with
# --reopen) keeps its half-written flash; a second start of the program repairs it.
if [ -n "${GADGET_RAWMIDI:-}" ] && [ -n "${GADGET_UDC:-}" ]; then
  echo "e2e: the USB cable pulled mid-update and plugged back ($port)"
  emulator_port=(--rawmidi "$GADGET_RAWMIDI_ID" --reopen)
  if check "emulator ready" start_emulator && check "updater window appears" start_app; then
    check "update started" start_update
    check "Code packets are being written" wait_for 120 code_packets_received 10
    echo "" > "$GADGET_UDC"                  # pull
    pulled=$SECONDS
    check "the emulator notices the device is gone" wait_for 20 grep -q "went away" "$work/emulator.out"
    check "one box follows" wait_for 180 box_shown   # seven waits of 4 s, in a slow guest
    echo "   box $((SECONDS - pulled)) s after the pull"
    check_error_box_then_exit
    echo "$GADGET_UDC_NAME" > "$GADGET_UDC"  # plug back
    check "the emulator has its device back" wait_for 30 grep -q "is back" "$work/emulator.out"
    check "the USB MIDI port is listed again" wait_for 30 port_listed
    if check "updater window appears" start_app; then
      check "update ends with a message box" run_update
      check_after $? "success box has no title" test "${box_title-x}" = ""
      check "Exit quits cleanly" quit_with_exit
    fi
    stop_emulator
    check "the first update stopped during the Code packets" \
      test "$(awk '/^completion/ { n++ } END { print n + 0 }' "$work/log.txt")" -eq 1
    check_flash_holds_images
  fi
  emulator_port=(--rawmidi "$GADGET_RAWMIDI_ID")   # its card number may have changed
fi

# The command line: one whole update without a window (and without a display),
# a port named by a part of its name only one port has.
echo "e2e: command line update through the $device ($port)"
if check "emulator ports appear" start_emulator; then
  rm -rf "$XDG_STATE_HOME"
  env -u DISPLAY "$app" --update --input "$port" --output "$port" >"$work/cli.out" 2>"$work/cli.err"; rc=$?
  sed 's/^/   /' "$work/cli.out" | tail -n 3
  check "exit status 0 (was $rc)" test "$rc" -eq 0
  check "it printed the success text, then where its log is" \
    test "$(tail -n 2 "$work/cli.out" | head -n 1)" = "Firmware update completed!"
  check "a progress line per tenth" test "$(grep -c '^ *[0-9]*0%  ' "$work/cli.out")" -eq 10
  check "nothing on standard error" test ! -s "$work/cli.err"
  stop_emulator
  check_flash_holds_images
  check "completion received"          log_has "^completion "
  logfile=$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | head -n 1)
  check "the update was logged" test -n "$logfile"
  check "the log it named is that one" test "$(tail -n 1 "$work/cli.out")" = "Update log: $logfile"
  grep -o ' send [a-z-]*\( 0x[0-9a-f]* [0-9]*\)\?' "$logfile" | sed 's/^ send //' >"$work/log-requests" 2>/dev/null
  sed -E 's/ status .*//; s/^(identity|update-mode|completion) .*/\1/' "$work/log.txt" >"$work/device-requests"
  check "the log's requests are the device's ($(wc -l <"$work/device-requests"))" \
    cmp -s "$work/log-requests" "$work/device-requests"
  check "the log ends with the outcome" test "$(tail -n 1 "$logfile" | sed 's/^+[0-9.]* //')" = "end: completed: Firmware update completed!"
fi

# Behind a classic DIN MIDI cable (the emulator makes each request and reply
# cross at 3,125 bytes a second: a full Code packet needs 1.5 s), a device that
# refuses a second copy of a packet: every request goes once, nothing is lost
# or refused, the flash holds the images.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  echo "e2e: command line update over a DIN-speed cable, strict device ($port)"
  if check "emulator ports appear" start_emulator --strict --link-rate din; then
    env -u DISPLAY "$app" --update --port "$port" >"$work/din.out" 2>"$work/din.err"; rc=$?
    tail -n 3 "$work/din.out" | sed 's/^/   /'
    check "exit status 0 (was $rc)" test "$rc" -eq 0
    stop_emulator
    check_flash_holds_images
    check "every Code packet sent once" test -z "$(awk '$1 == "code" { print $2 }' "$work/log.txt" | sort | uniq -d)"
    check "no request lost or refused" test -z "$(grep -v ' status 0$' "$work/log.txt")"
  fi
fi

# A bench of units on virtual ports, beside ALSA's "Midi Through": the command
# line finds them itself (--find), updates all of them at once (--update
# --all), one failing never stopping the others, and updates the one unit
# connected with no port named (--update).
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  unit_pids=()
  every_unit=()   # options of every unit
  start_units() { # count, options of unit 2...
    local count=$1; shift
    local n extra
    for n in $(seq "$count"); do
      extra=(${every_unit[@]+"${every_unit[@]}"}); [ "$n" -eq 2 ] && extra+=("$@")
      rm -f "$work/unit$n.bin" "$work/unit$n.txt"
      "$emulator" --name "K4x Unit $n" --flash-out "$work/unit$n.bin" --log-out "$work/unit$n.txt" \
        ${extra[@]+"${extra[@]}"} >"$work/unit$n.out" 2>&1 &
      unit_pids+=($!)
    done
    for n in $(seq "$count"); do
      wait_for 30 grep -q "ready" "$work/unit$n.out" && wait_for 10 port_index -o "K4x Unit $n" >/dev/null || return 1
    done
  }
  stop_units() {
    local pid
    for pid in "${unit_pids[@]}"; do kill -INT "$pid"; wait "$pid"; done
    unit_pids=()
  }
  unit_holds_images() { # unit number
    cp "$work/unit$1.bin" "$flash" 2>/dev/null && flash_holds_images
  }
  bench_cli() { # arguments: runs the command line without a display; sets rc
    env -u DISPLAY "$app" "$@" >"$work/bench.out" 2>"$work/bench.err"; rc=$?
    sed 's/^/   /' "$work/bench.out" "$work/bench.err" | grep -v '%  ' | tail -n 8
  }

  echo "e2e: --find and --update --all on three units beside Midi Through"
  if check "three emulators' ports appear" start_units 3; then
    bench_cli --find --json
    check "--find: exit status 0 (was $rc)" test "$rc" -eq 0
    expected=$(for n in 1 2 3; do echo "true K4x Unit $n/K4x Unit $n 6E 00"; done)
    # In the sequencer's order of clients, which the three started at once take in any order.
    check "--find lists exactly the three units with their pairs" \
      test "$(jq -r '"\(.accepted) \(.input)/\(.output) \(.identity.family)"' "$work/bench.out" | sort)" = "$expected"
    # A first run: no log folder yet.
    rm -rf "$XDG_STATE_HOME"
    started=$SECONDS
    bench_cli --update --all --json
    check "--update --all: exit status 0 (was $rc, $((SECONDS - started)) s)" test "$rc" -eq 0
    check "a record per unit, each completed" \
      test "$(jq -r 'select(.status == 0 and .result == "Firmware update completed!") | .unit' "$work/bench.out" | sort | tr '\n' ' ')" = "1 2 3 "
    check "a table row per unit for people (standard error)" \
      test "$(grep -c '^[123]     Firmware update completed!' "$work/bench.err")" -eq 3
    stop_units
    for n in 1 2 3; do check "unit $n's flash holds the images" unit_holds_images "$n"; done
    check "three logs" test "$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | wc -l)" -eq 3
  fi

  echo "e2e: --update --all with unit 2 not in its update mode"
  if check "three emulators' ports appear" start_units 3 --not-in-update-mode; then
    bench_cli --update --all --json
    check "exit status 5, the first failure's (was $rc)" test "$rc" -eq 5
    check "one unit reports its box text" grep -qx "\[[123]\] Please use the firmware update mode." "$work/bench.err"
    check "unit 2's record says so" \
      test "$(jq -r 'select(.input == "K4x Unit 2") | "\(.status) \(.result)"' "$work/bench.out")" = "5 Please use the firmware update mode."
    stop_units
    for n in 1 3; do check "unit $n completed all the same" unit_holds_images "$n"; done
  fi

  # A unit that dies in the middle of its Code packets (a crashed unit, a
  # pulled cable): its ports vanish. The two others complete; that unit's
  # record says it timed out, the status is the time-out one, and the run
  # ends on that unit's own retry limits (seven sends of one packet, 4 s
  # each), not on an ordinary request's 90 s.
  # The updater's own log of a unit (written as the update runs).
  log_of_unit() { grep -l "^input: K4x Unit $1\$" "$XDG_STATE_HOME"/yorl-updater/update-*.log 2>/dev/null | head -n 1; }
  code_sends_of_unit() { local log; log=$(log_of_unit "$1"); [ -n "$log" ] || { echo 0; return; }; grep -c ' send code ' "$log"; }
  unit_got_code() { [ "$(code_sends_of_unit "$1")" -ge "$2" ]; }   # unit, Code packets at least
  every_unit_got_code() { unit_got_code 1 1 && unit_got_code 2 1 && unit_got_code 3 1; }
  echo "e2e: --update --all, unit 2 killed in the middle of its Code packets"
  every_unit=(--delay 100)   # 140 Code packets: about 15 s an update
  if check "three emulators' ports appear" start_units 3; then
    rm -rf "$XDG_STATE_HOME"
    env -u DISPLAY "$app" --update --all --json >"$work/bench.out" 2>"$work/bench.err" &
    cli_pid=$!
    check "unit 2 receives Code packets" wait_for 120 unit_got_code 2 20
    kill -KILL "${unit_pids[1]}"; wait "${unit_pids[1]}" 2>/dev/null
    killed_at=$SECONDS
    wait "$cli_pid"; rc=$?
    took=$((SECONDS - killed_at))
    sed 's/^/   /' "$work/bench.err" | grep -v '%  ' | tail -n 6
    check "exit status 3, a time-out (was $rc)" test "$rc" -eq 3
    # Seven waits of 4 s last 28 s and far more in a slow guest, so the time
    # alone cannot tell them from an ordinary request's 90 s: the unit's own
    # log says which wait ended it.
    echo "   the run ended $took s after the kill"
    check "the run ends on the unit's Code packet retries (a seventh send in its log)" \
      grep -q ' send code .* #7 (resend)$' "$(log_of_unit 2)"
    check "unit 2's record: Time out error(4)" \
      test "$(jq -r 'select(.input == "K4x Unit 2") | "\(.status) \(.result)"' "$work/bench.out")" = "3 Time out error(4)"
    check "units 1 and 3 completed" \
      test "$(jq -r 'select(.status == 0) | .input' "$work/bench.out" | sort | tr '\n' ' ')" = "K4x Unit 1 K4x Unit 3 "
    check "unit 2's log ends with the time-out" bash -c "tail -n 1 '$(log_of_unit 2)' | grep -q 'end: failed: Time out error(4)'"
    unit_pids=("${unit_pids[0]}" "${unit_pids[2]}")
    stop_units
    for n in 1 3; do check "unit $n's flash holds the images" unit_holds_images "$n"; done
  fi

  # Ctrl-C (SIGINT) in the middle: every unit stops, status 130, each log
  # ends "interrupted", no unit gets a Completion request.
  echo "e2e: --update --all interrupted by Ctrl-C"
  every_unit=(--delay 100)
  if check "three emulators' ports appear" start_units 3; then
    rm -rf "$XDG_STATE_HOME"
    env -u DISPLAY "$app" --update --all --json >"$work/bench.out" 2>"$work/bench.err" &
    cli_pid=$!
    check "every unit receives Code packets" wait_for 120 every_unit_got_code
    kill -INT "$cli_pid"
    wait "$cli_pid"; rc=$?
    check "exit status 130 (was $rc)" test "$rc" -eq 130
    check "a record per unit, each status 130" \
      test "$(jq -r 'select(.status == 130) | .unit' "$work/bench.out" | sort | tr '\n' ' ')" = "1 2 3 "
    for n in 1 2 3; do
      check "unit $n's log ends interrupted" bash -c "tail -n 1 '$(log_of_unit $n)' | grep -q 'end: interrupted; the device needs a new update'"
    done
    stop_units
    check "every unit got Code packets" bash -c "for n in 1 2 3; do grep -q '^code ' '$work'/unit\$n.txt || exit 1; done"
    check_after $? "no unit got a Completion request" bash -c "! grep -q '^completion' '$work'/unit[123].txt"
  fi
  every_unit=()

  # A factory line: 32 units at once on a first run (no log folder yet), one
  # of them killed in the middle, each unit an emulator of its own (a
  # sequencer client each, as many as the updater could ever take from the
  # system's 64). Every other flash holds the images, every unit keeps its
  # record and its own log, every JSON line parses.
  bench=${E2E_BENCH_UNITS:-32}   # another size: E2E_BENCH_UNITS=N (run-in-vm.sh passes it on)
  echo "e2e: --update --all on $bench units, unit 2 killed in the middle"
  every_unit=(--delay 50)   # 142 Code packets: some 10 to 20 s an update
  if check "$bench emulators' ports appear" start_units "$bench"; then
    rm -rf "$XDG_STATE_HOME"
    started=$SECONDS
    env -u DISPLAY "$app" --update --all --json >"$work/bench.out" 2>"$work/bench.err" &
    cli_pid=$!
    check "unit 2 receives Code packets" wait_for 120 unit_got_code 2 5
    kill -KILL "${unit_pids[1]}"; wait "${unit_pids[1]}" 2>/dev/null
    echo "   guest memory while $bench units update: $(awk '/^MemTotal|^MemAvailable/ { printf "%s %d MiB ", $1, $2 / 1024 }' /proc/meminfo)"
    wait "$cli_pid"; rc=$?
    echo "   $bench units: $((SECONDS - started)) s; $(grep -c . "$work/bench.out") records"
    sed 's/^/   /' "$work/bench.err" | grep -v '%  ' | tail -n 4
    check "exit status 3, the killed unit's time-out (was $rc)" test "$rc" -eq 3
    check "every line of --json parses" bash -c "jq -e . '$work/bench.out' >/dev/null"
    check "a record per unit" test "$(jq -r .unit "$work/bench.out" | sort -n | tr '\n' ' ')" = "$(seq -s ' ' "$bench") "
    check "unit 2's record: Time out error(4)" \
      test "$(jq -r 'select(.input == "K4x Unit 2") | "\(.status) \(.result)"' "$work/bench.out")" = "3 Time out error(4)"
    check "every other unit completed" \
      test "$(jq -r 'select(.status == 0 and .result == "Firmware update completed!") | .input' "$work/bench.out" | wc -l)" -eq $((bench - 1))
    check "$bench logs, none rotated away" test "$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' | wc -l)" -eq "$bench"
    for n in $(seq "$bench"); do
      check "unit $n has its own log" test -n "$(log_of_unit "$n")"
    done
    unit_pids=("${unit_pids[0]}" "${unit_pids[@]:2}")
    stop_units
    for n in 1 $(seq 3 "$bench"); do check "unit $n's flash holds the images" unit_holds_images "$n"; done
  fi
  every_unit=()

  echo "e2e: --update with no port, one unit connected"
  if check "one emulator's ports appear" start_units 1; then
    bench_cli --update
    check "exit status 0 (was $rc)" test "$rc" -eq 0
    check "it says which ports it chose" grep -q 'on input "K4x Unit 1", output "K4x Unit 1"' "$work/bench.out"
    stop_units
    check "its flash holds the images" unit_holds_images 1
  fi
fi

# Names from the system: another program's sequencer client names its ports
# with terminal controls, invalid UTF-8 and a name cut by ALSA in the middle
# of a character; the emulator's and others' names are in other scripts. What
# the program prints for people is valid UTF-8 with no control character, the
# valid names appear exactly (in the JSON records too), and the emulator is
# chosen by its non-ASCII name and updated. The window starts with these names
# in its lists and quits.
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  echo "e2e: hostile and non-ASCII port names"
  plain_port=$port
  port="K4x Émulateur"
  valid_names=("$port" "测试端口 MIDI" "🎹 €€€" "Ünïcödé Port")
  hostile_names=($'Port\r\n\e[2J\e[H' $'Title \e]0;owned\a' $'C1 \xc2\x9b31m' $'Bidi \xe2\x80\xae gnp'
                 $'Bad \xff\xfe utf-8' "Cut $(printf 'é%.0s' $(seq 40))")
  "$build/bin/alsa-named-ports" $'Hostile \e[2J client' "${valid_names[@]:1}" "${hostile_names[@]}" \
    >"$work/names.out" 2>&1 &
  names_pid=$!
  names_cli() { # output file stem, arguments: the command line without a display; sets rc
    env -u DISPLAY "$app" "${@:2}" >"$work/$1.out" 2>"$work/$1.err"; rc=$?
  }
  all_valid_names_in() { # file, what precedes each name, what follows it
    local name
    for name in "${valid_names[@]}"; do grep -qF -- "$2$name$3" "$1" || { echo "   not found: $2$name$3"; return 1; }; done
  }
  if check "the named ports appear" wait_for 30 grep -q "ready" "$work/names.out" \
     && check "emulator ports appear under a non-ASCII name" start_emulator --name "$port"; then
    rm -rf "$XDG_STATE_HOME"
    names_cli list --list
    check "--list: exit status 0 (was $rc)" test "$rc" -eq 0
    check "--list prints valid UTF-8, no control character" "$build/bin/fit-for-people" "$work/list.out" "$work/list.err"
    check "--list shows every valid name exactly" all_valid_names_in "$work/list.out" ": " "  ["
    check "--list shows invalid UTF-8 as U+FFFD" grep -qF "Bad �� utf-8" "$work/list.out"
    names_cli list-json --list --json
    check "--list --json: every line parses" bash -c "jq -e . '$work/list-json.out' >/dev/null"
    jq -r 'select(.record == "port") | .name' "$work/list-json.out" >"$work/list-json.names"
    check "--list --json names every valid port exactly" all_valid_names_in "$work/list-json.names" "" ""
    check "--list --json: people's lines fit" "$build/bin/fit-for-people" "$work/list-json.err"
    names_cli find --find
    check "--find: exit status 0 (was $rc)" test "$rc" -eq 0
    check "--find prints valid UTF-8, no control character" "$build/bin/fit-for-people" "$work/find.out" "$work/find.err"
    check "--find names the unit's ports exactly" grep -qF "input \"$port\", output \"$port\"" "$work/find.out"
    names_cli find-json --find --json
    check "--find --json: the unit's record names its ports exactly" \
      test "$(jq -r 'select(.accepted) | "\(.input)/\(.output)"' "$work/find-json.out")" = "$port/$port"
    names_cli update --update --port "$port"
    tail -n 2 "$work/update.out" | sed 's/^/   /'
    check "--update --port \"$port\": exit status 0 (was $rc)" test "$rc" -eq 0
    check "the update's lines fit" "$build/bin/fit-for-people" "$work/update.out" "$work/update.err"
    logfile=$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | head -n 1)
    check "its log names the port exactly" grep -qxF "input: $port" "$logfile"
    check "its log fits" "$build/bin/fit-for-people" "$logfile"
    stop_emulator
    check_flash_holds_images
    if check "the window starts beside these names" start_app; then
      check "Exit quits cleanly" quit_with_exit
      check "nothing of the names reached its output" "$build/bin/fit-for-people" "$work/app.out"
    fi
  fi
  kill -INT "$names_pid"; wait "$names_pid"
  port=$plain_port
fi

# Quitting mid-update, as a user or the system may: the program ends by itself
# with status 0, and the device gets no Completion request.
for signal in INT TERM; do
  echo "e2e: SIG$signal while the update runs ($port)"
  # 200 ms a reply: a busy machine has half a minute to send the signal
  # before the update could end by itself.
  if check "emulator ports appear" start_emulator --delay 200 && check "updater window appears" start_app; then
    rm -rf "$XDG_STATE_HOME"
    check "update started" start_update
    # Once Code packets go out (the updater's own log says so as it runs):
    # a fixed wait is too short where the guest is slow.
    check "Code packets are being sent" wait_for 120 bash -c "grep -qs ' send code ' '$XDG_STATE_HOME'/yorl-updater/update-*.log"
    sleep 1
    kill -s $signal "$app_pid"
    check "the program ends by itself" wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null"
    wait "$app_pid"; rc=$?; app_pid=
    check "exit status 0 (was $rc)" test "$rc" -eq 0
    sleep 1
    stop_emulator
    check "Code packets were on their way" log_has "^code "
    check_after $? "no completion request" bash -c "! grep -q '^completion' '$work/log.txt'"
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
