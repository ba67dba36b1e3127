#!/usr/bin/env bash
# The Windows program under Wine over real MIDI: Wine's MIDI driver maps the
# ALSA sequencer's ports to Windows MIDI devices, so YorlUpdater.com
# (the console twin, the same program as YorlUpdater.exe) updates the Linux
# device emulator on its virtual sequencer ports; the emulator's flash must
# then hold the images. One failure row: a device not in its update mode ends
# with its box text and status 5. The same update by the Linux program on the
# same device gives the wall-time ratio of docs/performance.md. The program's
# own WinMM ports carry it (Wine's driver finishes each buffer at once): a
# strict device (which refuses a rewrite of written flash) gets every Code
# packet once, paced or not (--max-rate 3000), and Ctrl-C in the console in
# the middle of the update ends it with status 130 and an update log that says
# so.
# Needs the ALSA sequencer (CI runs it in the QEMU guest:
# tests/windows/run-midi-in-vm.sh), a Linux build in $LINUX_BUILD (default
# build/), a Windows build in $WINDOWS_BUILD (default build-windows/), the two
# built with the same images, and a Wine prefix in $WINEPREFIX.
# SKIP_PACED_ROW=1 leaves out the paced update: at 3,000 bytes a second it
# takes the images' size / 3,000 s (about 3 min for the shipped images, 41 for
# full-size ones, more than the 600 s a try of it is given).
# usage: [LINUX_BUILD=DIR] [WINDOWS_BUILD=DIR] [SKIP_PACED_ROW=1] tests/windows/run-midi.sh
# exit status: 0 passed, 1 a failure, 77 no sequencer
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
[ -e /dev/snd/seq ] || { echo "windows-midi: no ALSA sequencer (/dev/snd/seq): skipped"; exit 77; }
[ -n "${WINEPREFIX:-}" ] || { echo "windows-midi: WINEPREFIX is not set"; exit 1; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0"
fi

linux_build=${LINUX_BUILD:-build} windows_build=${WINDOWS_BUILD:-build-windows}
emulator=$linux_build/bin/device-emulator
linux_app=$linux_build/bin/YorlUpdater
images=$windows_build/bin
work=$(mktemp -d)
flash=$work/flash.bin
# Wine maps a program's file into memory, which the guest's shared folder
# (9p) does not do right: the program runs from the guest's own disk.
mkdir "$work/windows"
cp "$images"/YorlUpdater.com "$images"/*.BIN "$work/windows/"
windows_app=$work/windows/YorlUpdater.com
export XDG_STATE_HOME=$work/state
passed=0 failed=0 emulator_pid=
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. tests/support/checks.sh
load_program_facts "$linux_build/bin" || exit 1

# Sets $input and $output: the Windows names of the emulator's port
# ($emulator_port_name) in the --list sections. Wine names a device "client -
# port" (cut to 31 characters). One listing for both: a program started under Wine in
# the guest's software emulation takes many seconds.
windows_ports() {
  local list
  list=$(wine "$windows_app" --list 2>/dev/null | tr -d '\r')
  input=$(sed -n "s/^input: \(.*$emulator_port_name\)  \[.*\]\$/\1/p" <<<"$list" | head -n 1)
  output=$(sed -n "s/^output: \(.*$emulator_port_name\)  \[.*\]\$/\1/p" <<<"$list" | head -n 1)
}

ms_now() { date +%s%3N; }

# The device's log (one line a request: "code 0xADDRESS LENGTH status N"):
# every Code packet came once and was accepted.
every_packet_once() {
  grep -q '^code ' "$work/log.txt" 2>/dev/null &&
    [ -z "$(grep '^code ' "$work/log.txt" | cut -d ' ' -f 2 | sort | uniq -d)" ] &&
    ! grep '^code ' "$work/log.txt" | grep -qv ' status 0$'
}

# Runs YorlUpdater.com --update on a new emulator with these options; sets
# $input, $output, $rc, $out and $windows_ms, and leaves the emulator's flash
# in $work/flash.bin. The emulator comes first: Wine lists the sequencer's
# ports once, when a program first asks.
# In this guest (software emulation) Wine dies of SIGSEGV (139) in about a
# third of the runs as the process ends, mostly after the program's last line
# ("Update log: …"), and the program's status is lost. A core dump shows where:
# the main thread is in NtTerminateProcess, and Wine's ALSA MIDI notify thread
# ("winealsa_midi_notify", started when the MIDI driver loads and running
# whatever the program has open or closed) faults in Wine's system-call return
# path while the process is taken down: Wine's alone. (Letting the DLLs detach
# instead crashes in the same driver's unloading; see ApplicationStart::finish.)
# Rarely the input thread dies and the replies stop: the program's own waits
# then end it with a time-out (status 3, seen twice in a row on 2026-12-17,
# each time the reply to the update-mode request after the Identity reply had
# come); one that hangs past them is stopped after 600 s (a whole update takes
# under a minute here, several on a busy machine). On a slow guest the fault at
# the process's end can also hang it instead of ending it (the first attempt
# of both 2-core CI runs of 2026-12-18, after the program's last line, each
# waiting out the 600 s): a program still there 60 s after its last line
# ("Update log: ...") is stopped then. Each way the update is made again on a
# new device, until the program's own status is seen, at most eight times: a
# fault of the program's own fails every attempt.
update_options=()   # more options of the update
# Runs the update under Wine to its end and sets rc: the program's status, 124
# for a hang (none within 600 s, or none 60 s after its last line).
run_wine_update() {
  timeout 600 wine "$windows_app" --update --input "$input" --output "$output" "${update_options[@]}" >"$work/out" 2>&1 &
  local pid=$! last_line_at='' hung=''
  while kill -0 "$pid" 2>/dev/null; do
    if [ -z "$last_line_at" ]; then
      grep -q '^Update log: ' "$work/out" 2>/dev/null && last_line_at=$SECONDS
    elif [ $((SECONDS - last_line_at)) -ge 60 ]; then
      hung=1
      kill "$pid" 2>/dev/null; wineserver -k 2>/dev/null
      break
    fi
    sleep 0.5
  done
  wait "$pid"; rc=$?
  if [ -n "$hung" ]; then rc=124; fi
}
wine_update() { # emulator options...
  local attempt start
  for attempt in 1 2 3 4 5 6 7 8; do
    start_emulator "$@" || { rc="no emulator"; out=; return; }
    windows_ports
    start=$(ms_now)
    run_wine_update
    windows_ms=$(($(ms_now) - start))
    out=$(tr -d '\r' <"$work/out")
    stop_emulator
    case $rc in
      139) echo "   note: Wine died of SIGSEGV (attempt $attempt, $(grep -q "^Update log: " <<<"$out" &&
                echo "after" || echo "before") the program's last line); made again on a new device" ;;
      124) echo "   note: no end within 600 s, or 60 s after the program's last line (attempt $attempt); made again on a new device" ;;
      3) echo "   note: the replies stopped (attempt $attempt: $(grep -m 1 -F "${text_timeout_1%%(*}" <<<"$out")); made again on a new device" ;;
      *) [ "$attempt" -gt 1 ] && echo "   status seen at attempt $attempt"; return 0 ;;
    esac
  done
}

# 1. A whole update through Wine's MIDI.
start_emulator --delay 0 && windows_ports && stop_emulator
check "Wine lists the emulator's ports (\"$input\" / \"$output\")" test -n "$input" -a -n "$output"
start=$(ms_now)
wine "$windows_app" --version >/dev/null 2>&1
startup_ms=$(($(ms_now) - start))   # the program started and ended under Wine, doing nothing
wine_update --delay 0 --strict
check "YorlUpdater.com --update completes over Wine's MIDI with status 0 ($rc)" \
  bash -c '[ "$1" = 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
[ "$rc" = 0 ] || printf '%s\n' "$out" | tail -n 5 | sed 's/^/   /'
check "the emulator's flash holds the four images" flash_holds_images
check "the strict device got every Code packet once" every_packet_once

# 1b. The same, paced to 3,000 bytes a second (--max-rate).
if [ "${SKIP_PACED_ROW:-}" = 1 ]; then
  echo "   the paced update (--max-rate 3000) skipped (SKIP_PACED_ROW=1)"
else
  update_options=(--max-rate 3000)
  unpaced_ms=${windows_ms:-}
  wine_update --delay 0 --strict
  update_options=() windows_ms=$unpaced_ms   # the wall-time ratio is the unpaced update's
  check "--max-rate 3000: it completes with status 0 ($rc)" \
    bash -c '[ "$1" = 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
  check "--max-rate 3000: the flash holds the four images" flash_holds_images
  check "--max-rate 3000: every Code packet once" every_packet_once
fi

# 2. The Linux program, same device, same guest: the wall-time ratio.
if start_emulator --delay 0; then
  start=$(ms_now)
  "$linux_app" --update --port "$emulator_port_name" >/dev/null 2>&1; rc=$?
  linux_ms=$(($(ms_now) - start))
  stop_emulator
  check "the Linux program completes the same update (status $rc)" test "$rc" -eq 0
  if [ -n "${windows_ms:-}" ] && [ "$rc" -eq 0 ]; then
    echo "   whole update, wall time: Wine $windows_ms ms, Linux $linux_ms ms," \
         "ratio $(awk -v w="$windows_ms" -v l="$linux_ms" 'BEGIN { printf "%.2f", w / l }')"
    echo "   of which starting and ending the program under Wine (--version): $startup_ms ms"
  fi
fi

# 3. A device not in its update mode: its box text and status 5.
wine_update --delay 0 --not-in-update-mode
check "it ends with \"$text_not_in_update_mode\" and status 5 ($rc)" \
  bash -c '[ "$1" = 5 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_not_in_update_mode"

# 4. Ctrl-C in the console in the middle of the update: status 130, and the
# update log says it was interrupted. A terminal (tmux) is the console Wine
# gives the program; a wineserver started outside it, so that the Ctrl-C
# reaches the program only. Wine's death at the process's end (139, above)
# makes the run again, at most four times.
tmux_socket=windows-midi-$$
wineserver -k 2>/dev/null; wineserver -p
ctrl_c_update() {
  local attempt
  for attempt in 1 2 3 4; do
    # 50 ms a reply: the update lasts seconds, not the second a Ctrl-C
    # could come too late for.
    start_emulator --delay 50 || { st="no emulator"; return; }
    windows_ports
    rm -f "$work/status" "$work/console.out"
    touch "$work/before-ctrl-c"
    tmux -L "$tmux_socket" new-session -d -x 120 -y 20 \
      "$(printf '%q ' wine "$windows_app" --update --input "$input" --output "$output") >\"$work/console.out\" 2>&1; echo \$? >\"$work/status\"; sleep 60"
    st="no progress"
    if wait_for 300 grep -Eqs "[1-9][0-9]*/[0-9]+ bytes" "$work/console.out"; then
      tmux -L "$tmux_socket" send-keys C-c
      wait_for 60 test -s "$work/status"
      st=$(cat "$work/status" 2>/dev/null)
    fi
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    stop_emulator
    update_log=$(find "$WINEPREFIX/drive_c/users" -path "*yorl-updater/update-*" -newer "$work/before-ctrl-c" 2>/dev/null | sort | tail -n 1)
    [ "$st" = 139 ] || return 0
    echo "   note: Wine died of SIGSEGV (attempt $attempt); made again on a new device"
  done
}
ctrl_c_update
check "Ctrl-C in the middle ends the update with status 130 ($st)" test "$st" = 130
check "its update log says it was interrupted (${update_log##*/})" grep -qs "end: interrupted" "$update_log"
if ! grep -qs "end: interrupted" "$update_log" || [ "$st" != 130 ]; then
  tr -d '\r' <"$work/console.out" 2>/dev/null | tail -n 5 | sed 's/^/   console: /'
  tail -n 5 "$update_log" 2>/dev/null | sed 's/^/   log: /'
fi

printf "windows-midi: "; finish
