# shellcheck shell=bash
# The Windows tests' helpers under Wine, sourced by tests/windows/run.sh after
# its variables are set: the registry's PATH, the windows the program shows
# and what they show (read off the screen), its start and its end. The checks,
# waits and the flash's report are tests/support/checks.sh's.
# shellcheck disable=SC2154,SC2034  # the caller's variables; and those it sets for the caller

# Every user's PATH, as the installer must leave it after its uninstaller.
path_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
machine_path() { wine reg query "$path_key" /v PATH 2>/dev/null | tr -d '\r'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\yorl-updater'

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

# Starts a program in the background; sets $app_pid, and $app_class, whose
# windows other_windows looks at (tests/support/checks.sh: a Wine program's
# windows carry no process id of ours), and waits for its window.
start_window() { # program, arguments...
  app_class=$(basename "$1")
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

# The program's message box: top_box sets $box (other_windows of
# tests/support/checks.sh, of $app_class).
box_text() { # box window
  local geometry; geometry=$(xdotool getwindowgeometry --shell "$1") && eval "$geometry" || return 1
  ocr "$X" "$Y" "$WIDTH" "$HEIGHT" 6 | tr '\n' ' '
  find_window   # X, Y, WIDTH, HEIGHT are the main window's again
}
# Gone and still gone a second later: a look can miss a box that Wine is
# redrawing, and a click it missed leaves the box open.
box_stays_gone() { box_gone && sleep 1 && box_gone; }
# Clicks the box's OK button until the box is gone (only while it is there to
# take the click; at most three times).
click_ok() {
  local try
  for try in 1 2 3; do
    top_box || return 0
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 21)) click 1   # its OK button
    find_window
    wait_for 10 box_stays_gone && return 0
    echo "   the box is still open after click $try"
  done
  return 1
}
# A box's text once it is painted (a busy machine paints it later than it maps it).
box_says() { # box window, text
  text=$(box_text "$1"); grep -qF "$2" <<<"$text"
}

# The window as it is repainted: the counter and the bar, and Execute's
# disabled look (its lighter text). Wine has no vertical blank, after which
# JUCE alone would never repaint the window (system/RepaintWithoutVBlank).
bar_text() { ocr $((X + panel_left + progress_cx - 50)) $((Y + panel_top + progress_y)) 100 "$progress_h" 7 | tr -d ' \n'; }
execute_brightness() { # mean grey level of Execute's face, 0-100
  import -window root -crop "$((execute_w - 10))x$((execute_h - 10))+$((X + panel_left + execute_x + 5))+$((Y + panel_top + execute_y + 5))" \
    +repage -colorspace gray -format '%[fx:int(100*mean)]' info: 2>/dev/null
}
bar_end_colour() { # the bar's last pixels, just inside its right end: "R G B"
  import -window root -crop "1x1+$((X + panel_left + progress_x + progress_w - 4))+$((Y + panel_top + progress_cy))" -depth 8 txt:- 2>/dev/null | tail -n 1 \
    | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}

# A terminal (tmux) is the console Wine gives the program; Ctrl-C there
# reaches the program as the console's Ctrl-C event.
in_console() { # status file, command...
  local file=$1; shift
  tmux -L "$tmux_socket" new-session -d -x 120 -y 20 \
    "$(printf '%q ' "$@") >\"$work/console.out\" 2>&1; echo \$? >\"$file\"; sleep 60"
}
console_status() { cat "$1" 2>/dev/null; }
ctrl_c() { tmux -L "$tmux_socket" send-keys C-c; }
