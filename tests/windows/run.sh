#!/usr/bin/env bash
# The Windows build under Wine on this machine, as a user meets it: the
# installer installs silently into a new Wine prefix; the installed program
# prints its version and help through its console twin and shows its window
# with the images' total on the byte counter and no box; the demo updates its
# emulated device to its success box in the window and on the
# command line (the flash compared with the images), and a device not in its
# update mode ends with its box, over which the program quits with status 0;
# Ctrl-C in a console interrupts a command-line update (status 130) and quits
# the window (status 0); typed by name from another folder in cmd (the
# installer put its folder into PATH) the program and the demo run; the
# uninstaller removes what was installed, its PATH entry too; /NOPATH leaves
# PATH alone. This machine has no MIDI: the
# update over Wine's MIDI runs in the ALSA guest (tests/windows/run-midi.sh).
# Needs tools/build-windows.sh to have run; texts on screen are read with
# tesseract.
#
# usage: tests/windows/run.sh [build-windows folder]
#   SCREENSHOT=FILE  also keep the installed program's window as a PNG
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -u
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:-build-windows}")
if [ -z "${DISPLAY:-}" ]; then
  exec tests/app/own_display.sh "$0" "$build"
fi

. tests/support/checks.sh
# The window's layout and title, as the (Linux) build writes them.
load_program_facts build/bin || exit 1

installer=$build/yorl-updater-$package_version-win64.exe
images=$build/bin
[ -f "$installer" ] || { echo "windows: $installer is missing (tools/build-windows.sh builds it)"; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# A user whose name has spaces and non-ASCII letters (Wine names the profile
# folder after $USER when it makes the prefix), and a Unix locale that carries
# such names to and from Wine.
export USER="Jürgen Müller" LANG=C.UTF-8
# No Mono or Gecko prompts; no sound hardware here, so no ALSA driver either
# (it would only print ALSA's complaints: there is no MIDI to find).
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
# Installed into a folder whose name has spaces and non-ASCII letters too.
install_folder='C:\Werkzeuge für Müller\Yorl K4x Updater'
program_dir="$WINEPREFIX/drive_c/Werkzeuge für Müller/Yorl K4x Updater"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$window_title"
passed=0 failed=0 app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export TEST_ARTIFACTS=${TEST_ARTIFACTS:-$build/test-artifacts/windows}

# --- install ---------------------------------------------------------------
check "a new Wine prefix is made" wineboot -i
wineserver -w
# Every user's PATH, as the installer must leave it after its uninstaller.
path_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
machine_path() { wine reg query "$path_key" /v PATH 2>/dev/null | tr -d '\r'; }
path_before=$(machine_path)

# NSIS takes /D= last and unquoted, spaces and all; cmd passes the line on as
# it stands (wine alone would quote the argument).
install_silently() { wine cmd /c "$(winepath -w "$installer") /S /D=$install_folder" && wineserver -w; }
check "the installer installs silently (/S)" install_silently
for file in YorlUpdater.exe YorlUpdater.com Uninstall.exe; do
  check "$file is installed" test -f "$program_dir/$file"
done
for image in "${image_files[@]}"; do
  check "the image $image is installed beside the program" cmp -s "$images/$image" "$program_dir/$image"
done
shortcut="$start_menu/Yorl K4x Updater.lnk"
check "the Start menu has the program" test -f "$shortcut"
check "the Start-menu entry starts YorlUpdater.exe" grep -aq 'YorlUpdater\.exe' "$shortcut"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\yorl-updater'
check "the uninstaller is registered" bash -c "wine reg query '$uninstall_key' /v DisplayName | grep -q '$window_title'"

# --- the command line through the console twin -----------------------------
# Windows text output ends its lines with CR LF.
wine "$program_dir/YorlUpdater.com" --version >"$work/out" 2>/dev/null; rc=$?
out=$(tr -d '\r' <"$work/out")
check "--version prints the version (status $rc)" \
  test "$rc-$out" = "0-$version_line"
out=$(wine "$program_dir/YorlUpdater.com" --help 2>/dev/null); rc=$?
check "--help prints the options and the Windows log folder (status $rc)" \
  bash -c '[ "$1" -eq 0 ] && grep -q -- "--update" <<<"$2" && grep -qF "%LOCALAPPDATA%\\yorl-updater\\" <<<"$2"' _ "$rc" "$out"
err=$(wine "$program_dir/YorlUpdater.com" --update --all --port K4x 2>&1 >/dev/null); rc=$?
check "wrong options are status 2 with a line on stderr (status $rc)" \
  bash -c '[ "$1" -eq 2 ] && grep -q -- "--all" <<<"$2"' _ "$rc" "$err"
wine "$program_dir/YorlUpdater.com" --update --port K4x >/dev/null 2>"$work/err"; rc=$?
check "an update without a MIDI port ends with status 8 ($rc)" test "$rc" -eq 8
out=$(wine "$program_dir/YorlUpdater.exe" --version 2>/dev/null | tr -d '\r')
check "the window program prints to where its output goes" \
  test "$out" = "$version_line"

# --- the window ------------------------------------------------------------
# The program's message boxes: its other visible windows that are not the
# thin drop-shadow strips around each window.
boxes() { # class
  local w geometry
  for w in $(xdotool search --onlyvisible --classname "$1" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    eval "$geometry"
    [ "$WIDTH" -gt 40 ] && [ "$HEIGHT" -gt 40 ] && echo "$w"
  done
  find_window   # X, Y, WIDTH, HEIGHT are the main window's again
}

# Read off the screen only where the screen is the only witness: what the
# window and its boxes show under Wine (that it repaints at all, the counter,
# the bar, a box's text). What the device received is read from its own record
# (flash_holds_images, the emulator's log).
ocr() { # x y width height (screen), tesseract page mode
  import -window root -crop "$3x$4+$1+$2" +repage -resize 400% -colorspace Gray "$work/ocr.png" 2>/dev/null
  tesseract "$work/ocr.png" - --psm "$5" 2>/dev/null
}

# The byte counter as the window shows it ("0/<total>").
counter_text() { ocr $((X + panel_left + counter_x - 1)) $((Y + panel_top + counter_y - 2)) 120 22 7 | tr -d ' \n'; }

# Starts a program in the background; sets $app_pid and waits for its window.
start_window() { # program, arguments...
  wine "$@" >"$work/app.out" 2>&1 & app_pid=$!
  wait_for 90 find_window && sleep 1.5 && find_window
}

# Sets $status: the program's exit status once it ends (Wine takes ten
# seconds to take down each window without a window manager), or "running".
ended_with() { # seconds
  status=running
  wait_for "$1" bash -c "! kill -0 $app_pid 2>/dev/null" || return 0
  wait "$app_pid"; status=$?; app_pid=
}

click() { # x y (coordinates in the panel, below JUCE's title bar and inside its border)
  xdotool mousemove $((X + panel_left + $1)) $((Y + panel_top + $2)) click 1
}

total=$(cd "$images" && cat "${image_files[@]}" | wc -c)
if check "the installed program shows its window titled \"$window_title\"" start_window "$program_dir/YorlUpdater.exe"; then
  window_size=$((panel_w + 2 * panel_left))x$((panel_h + panel_top + panel_left))   # the panel in JUCE's frame
  check "the window is $window_size" test "${WIDTH}x${HEIGHT}" = "$window_size"
  check "no box over the window" test -z "$(boxes YorlUpdater.exe)"
  # (read until the window has been painted: later on a busy machine)
  counter_shows_total() { counter=$(counter_text); [ "$counter" = "0/$total" ]; }
  wait_for 30 counter_shows_total
  check "the byte counter shows the images' total (read \"$counter\")" test "$counter" = "0/$total"
  [ -n "${SCREENSHOT:-}" ] && import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$SCREENSHOT"
  click "$exit_cx" "$exit_cy"   # Exit
  ended_with 60
  check "Exit quits with status 0 ($status)" test "$status" = 0
fi

# --- the demo: a whole update, and a failure with its box --------------------
flash=$work/flash.bin
flash_windows=$(winepath -w "$flash")

box_text() { # box window
  local geometry; geometry=$(xdotool getwindowgeometry --shell "$1") && eval "$geometry" || return 1
  ocr "$X" "$Y" "$WIDTH" "$HEIGHT" 6 | tr '\n' ' '
  find_window
}
one_box() { box=$(boxes updater-demo.exe | head -n 1); [ -n "$box" ]; }
no_box() { [ -z "$(boxes updater-demo.exe)" ]; }
# Gone and still gone a second later: a look can miss a box that Wine is
# redrawing, and a click it missed leaves the box open.
box_gone() { no_box && sleep 1 && no_box; }
# Clicks the box's OK button until the box is gone (only while it is there to
# take the click; at most three times).
click_ok() {
  local try
  for try in 1 2 3; do
    one_box || return 0
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 21)) click 1   # its OK button
    find_window
    wait_for 10 box_gone && return 0
    echo "   the box is still open after click $try"
  done
  return 1
}

# The window as it is repainted: the counter and the bar read in the middle of
# the update and at its end, and Execute's disabled look (its lighter text)
# afterwards. Wine has no vertical blank, after which JUCE alone would never
# repaint the window (system/RepaintWithoutVBlank).
bar_text() { ocr $((X + panel_left + progress_cx - 50)) $((Y + panel_top + progress_y)) 100 "$progress_h" 7 | tr -d ' \n'; }
execute_brightness() { # mean grey level of Execute's face, 0-100
  import -window root -crop "$((execute_w - 10))x$((execute_h - 10))+$((X + panel_left + execute_x + 5))+$((Y + panel_top + execute_y + 5))" \
    +repage -colorspace gray -format '%[fx:int(100*mean)]' info: 2>/dev/null
}
bar_end_colour() { # the bar's last pixels, just inside its right end: "R G B"
  import -window root -crop "1x1+$((X + panel_left + progress_x + progress_w - 4))+$((Y + panel_top + progress_cy))" -depth 8 txt:- 2>/dev/null | tail -n 1 \
    | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}
mid_update() {
  mid_counter=$(counter_text)
  [[ $mid_counter =~ ^([0-9]+)/$total$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] && [ "${BASH_REMATCH[1]}" -lt "$total" ]
}
# A box's text once it is painted (a busy machine paints it later than it maps it).
box_says() { # box window, text
  text=$(box_text "$1"); grep -qF "$2" <<<"$text"
}
if check "the demo shows its window" start_window "$build/bin/updater-demo.exe" --delay 30 --flash-out "$flash_windows"; then
  enabled_look=$(execute_brightness)
  click "$execute_cx" "$execute_cy"   # Execute
  # Execute stays disabled from the start of the update on: its look says the
  # click was taken, before anything is read off the counter.
  execute_looks_disabled() { [ "$(execute_brightness)" -gt "$((enabled_look + 3))" ]; }
  check "Execute takes the click" wait_for 60 execute_looks_disabled
  check "in the middle of the update the counter shows the bytes written so far" wait_for 60 mid_update
  mid_bar=$(bar_text) mid_end=$(bar_end_colour)
  check "and the bar a percentage between 0 and 100, not yet full (read \"$mid_counter\", \"$mid_bar\", bar's end $mid_end)" \
    bash -c '[[ $1 =~ ^([0-9]+)%$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] && [ "${BASH_REMATCH[1]}" -lt 100 ] && read -r r g b <<<"$2" && [ "$r" -gt 150 ]' \
      _ "$mid_bar" "$mid_end"
  if check "a box opens at the end of the update" wait_for 300 one_box; then
    wait_for 30 box_says "$box" "$text_completed"
    check "the box says \"$text_completed\" (read \"$text\")" grep -qF "$text_completed" <<<"$text"
    check "OK closes the box" click_ok
    sleep 0.5
    end_counter=$(counter_text) end_bar=$(bar_end_colour)
    # (the bar's "100%" stands dark on blue, which tesseract cannot read)
    check "at the end the counter shows the total and the bar is full (read \"$end_counter\", bar's end $end_bar)" \
      bash -c '[ "$1" = "$2" ] && read -r r g b <<<"$3" && [ "$b" -gt 150 ] && [ "$r" -lt 100 ]' _ "$end_counter" "$total/$total" "$end_bar"
    disabled_look=$(execute_brightness)
    check "Execute looks disabled (face $enabled_look -> $disabled_look)" test "$disabled_look" -gt "$((enabled_look + 3))"
  fi
  click "$exit_cx" "$exit_cy"   # Exit
  ended_with 60
  check "Exit quits with status 0 ($status)" test "$status" = 0
  check "the device's flash holds the four images" flash_holds_images
fi

# The same by keyboard alone: Tab, Tab, Tab to Execute, Space; Return closes
# the box; the focus is then on Exit (Tab leaves it there), and Space quits.
rm -f "$flash"
if check "the demo shows its window (keyboard only)" start_window "$build/bin/updater-demo.exe" --delay 0 --flash-out "$flash_windows"; then
  # Keys go to the window that has the X focus.
  # Under Wine the X focus may rest on a window of Wine's own rather than the
  # program's: these waits give the focus time to arrive, and what the keys
  # did (the update, the box closed, the program ended) is what is checked.
  focused_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
  wait_for 15 focused_on "$window"
  xdotool key Tab Tab Tab space
  if check "Tab, Tab, Tab, Space runs the update to its box" wait_for 300 one_box; then
    wait_for 30 box_says "$box" "$text_completed"
    check "the box says \"$text_completed\" (read \"$text\")" grep -qF "$text_completed" <<<"$text"
    wait_for 15 focused_on "$box"
    xdotool key Return
    check "Return closes the box" wait_for 60 box_gone
  fi
  wait_for 15 focused_on "$window"
  sleep 1
  xdotool key Tab space
  ended_with 60
  check "Tab, Space: Exit quits with status 0 ($status)" test "$status" = 0
  check "the device's flash holds the four images" flash_holds_images
fi

rm -f "$flash"
# The demo's console twin (typed as "updater-demo" in cmd it comes first):
# built for the console, so shells wait for it and see its status.
check "updater-demo.com is a console program" \
  bash -c "x86_64-w64-mingw32-objdump -p '$build/bin/updater-demo.com' | grep -q 'Subsystem.*(Windows CUI)'"
out=$(wine "$build/bin/updater-demo.com" --delay 0 --flash-out "$flash_windows" --update --port K4x 2>&1); rc=$?
check "the demo's command line completes the update (status $rc)" \
  bash -c '[ "$1" -eq 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
check "the device's flash holds the four images" flash_holds_images
log=$(sed -n 's/^Update log: //p' <<<"$out" | tr -d '\r')
check "the update log is in %LOCALAPPDATA%\\yorl-updater" \
  bash -c 'f=$(winepath -u "$1" 2>/dev/null) && case "$f" in */AppData/Local/yorl-updater/update-*.log) grep -q "end: completed" "$f";; *) false;; esac' _ "$log"

if check "the demo shows its window with a device not in its update mode" \
     start_window "$build/bin/updater-demo.exe" --not-in-update-mode; then
  click "$execute_cx" "$execute_cy"   # Execute
  if check "a box opens" wait_for 120 one_box; then
    check "it is titled $text_error_title" test "$(xdotool getwindowname "$box")" = "$text_error_title"
    wait_for 30 box_says "$box" "$text_not_in_update_mode"
    check "it says \"$text_not_in_update_mode\" (read \"$text\")" \
      grep -qF "$text_not_in_update_mode" <<<"$text"
  fi
  # Closing the program with its box open (Task Manager's End task, taskkill).
  wine taskkill /im updater-demo.exe >/dev/null 2>&1
  ended_with 90
  check "closed with the box open, it quits with status 0 ($status)" test "$status" = 0
fi

# --- Ctrl-C in a console -------------------------------------------------------
# A terminal (tmux) is the console Wine gives the program; Ctrl-C there
# reaches the program as the console's Ctrl-C event.
in_console() { # status file, command...
  local file=$1; shift
  tmux -L "$tmux_socket" new-session -d -x 120 -y 20 \
    "$(printf '%q ' "$@") >\"$work/console.out\" 2>&1; echo \$? >\"$file\"; sleep 60"
}
console_status() { cat "$1" 2>/dev/null; }
ctrl_c() { tmux -L "$tmux_socket" send-keys C-c; }
tmux_socket=windows-test-$$
# A wineserver started here, outside the terminal's process group: a Ctrl-C
# typed there must reach the program, not the server.
wineserver -k 2>/dev/null; wineserver -p
rm -f "$work/status"
in_console "$work/status" wine "$build/bin/updater-demo.exe" --delay 50 --update --port K4x
# Ctrl-C once bytes have been written (a progress line "N/total bytes" with N
# above 0): the first line already says "(574555 bytes)", before any erase.
if check "a command-line update runs in the console" wait_for 120 grep -Eqs "[1-9][0-9]*/[0-9]+ bytes" "$work/console.out"; then
  ctrl_c
  wait_for 30 test -s "$work/status"; st=$(console_status "$work/status")
  check "Ctrl-C interrupts it with status 130 ($st)" test "$st" = 130
  check "and says the device needs a new update" grep -q "needs a new update" "$work/console.out"
fi
tmux -L "$tmux_socket" kill-server 2>/dev/null
rm -f "$work/status"
in_console "$work/status" wine "$program_dir/YorlUpdater.com"
if check "the console twin without a task shows the window" wait_for 90 find_window; then
  sleep 1
  ctrl_c
  wait_for 60 test -s "$work/status"; st=$(console_status "$work/status")
  check "Ctrl-C quits the window with status 0 ($st)" test "$st" = 0
fi
tmux -L "$tmux_socket" kill-server 2>/dev/null
wineserver -k 2>/dev/null

# --- texts on a console --------------------------------------------------------
# In a console (tmux), the demo's command line chooses its port by its
# non-ASCII name (typed whole, from the wide command line), shows it and the
# log's path in the user's folder as written, with no escape sequence shown as
# text.
tmux -L "$tmux_socket" new-session -d -x 160 -y 20 \
  "cd /tmp && wine $(printf '%q' "$build/bin/updater-demo.com") --name 'K4x Émulateur' --delay 0 --update --port 'K4x Émulateur'; echo STATUS=\$?; sleep 60"
# (The ceiling is for Wine on a busy machine: a quiet one needs a few seconds.)
wait_for 300 bash -c "tmux -L '$tmux_socket' capture-pane -p | grep -q STATUS="
screen=$(tmux -L "$tmux_socket" capture-pane -p)
tmux -L "$tmux_socket" kill-server 2>/dev/null
check "a console shows the update's texts as written (status line: $(grep -o 'STATUS=[0-9]*' <<<"$screen"))" \
  bash -c 'grep -qF "Updating the device on \"K4x Émulateur\"" <<<"$1" && grep -qF "$2" <<<"$1" && grep -q "STATUS=0" <<<"$1"' _ "$screen" "$text_completed"
check "the log's path with the user's name reads right" \
  bash -c 'grep -qF "Update log: C:\users\Jürgen Müller\AppData\Local\yorl-updater\update-" <<<"$1"' _ "$screen"
check "no escape sequence is shown as text" bash -c '! grep -q "\[K\|\[[0-9]A" <<<"$1"' _ "$screen"
wineserver -k 2>/dev/null

# --- typed by name from another folder ---------------------------------------
# The installer put the program's folder into every user's PATH (a silent
# machine-wide install takes the options page's default).
check "the install added its folder to every user's PATH" \
  bash -c 'grep -qF "\Yorl K4x Updater" <<<"$1"' _ "$(machine_path)"
wine cmd /c 'cd /d C:\users && YorlUpdater --version' >"$work/out" 2>/dev/null; rc=$?
out=$(tr -d '\r' <"$work/out")
check "YorlUpdater typed by name in another folder runs in cmd (status $rc)" \
  test "$rc-$out" = "0-$version_line"
# The demo is not installed: its build folder goes into the user's PATH by the
# installed YorlUpdaterPath, as the installer does for a single user.
demo_folder=$(winepath -w "$build/bin")
check "YorlUpdaterPath adds a folder to the user's PATH" wine "$program_dir/YorlUpdaterPath.exe" add user "$demo_folder"
wine cmd /c 'cd /d C:\users && updater-demo --delay 0 --update --port K4x' >"$work/out" 2>&1; rc=$?
out=$(tr -d '\r' <"$work/out")
check "the demo typed by name updates its device (status $rc)" \
  bash -c '[ "$1" -eq 0 ] && grep -qF "$3" <<<"$2"' _ "$rc" "$out" "$text_completed"
check "and prints its log's path readably" \
  bash -c 'grep -qF "Update log: C:\users\Jürgen Müller\AppData\Local\yorl-updater\update-" <<<"$1"' _ "$out"
check "YorlUpdaterPath takes the folder out again" wine "$program_dir/YorlUpdaterPath.exe" remove user "$demo_folder"
out=$(wine cmd /c 'cd /d C:\users && updater-demo --version' 2>&1 | tr -d '\r')
check "after which the demo is no longer found by name" bash -c '! grep -q "^YORL" <<<"$1"' _ "$out"
wineserver -k 2>/dev/null

# --- uninstall ---------------------------------------------------------------
uninstall() { wine "$program_dir/Uninstall.exe" /S && wineserver -w; }
check "the uninstaller runs silently (/S)" uninstall
check "the program's folder is gone" test ! -e "$program_dir"
check "the Start-menu entry is gone" test ! -e "$start_menu"
check "the uninstaller is unregistered" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "nothing of the vendor's is left in the registry" bash -c "! wine reg query 'HKLM\\Software\\Yorl' >/dev/null 2>&1"
check "the program's folder is out of PATH again" bash -c '! grep -qF "\Yorl K4x Updater" <<<"$1"' _ "$(machine_path)"
check "PATH is as it was before the install" test "$(machine_path)" = "$path_before"

# A silent install can leave PATH alone.
other_folder='C:\Another Place'
check "an install with /NOPATH installs" \
  bash -c 'wine cmd /c "$(winepath -w "$1") /S /NOPATH /D=$2" && wineserver -w' _ "$installer" "$other_folder"
check "and leaves PATH as it was" test "$(machine_path)" = "$path_before"
wine "$WINEPREFIX/drive_c/Another Place/Uninstall.exe" /S; wineserver -w

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
