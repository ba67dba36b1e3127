# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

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
