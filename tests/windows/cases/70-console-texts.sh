# shellcheck shell=bash disable=SC2154
# A case of tests/windows/run.sh, which sources it with its variables and the
# helpers of tests/windows/lib.sh.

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
