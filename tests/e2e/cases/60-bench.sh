# shellcheck shell=bash disable=SC2154
# A case of tests/e2e/run.sh, which sources it with its variables and helpers.

# A bench of units on virtual ports, beside ALSA's "Midi Through": the command
# line finds them itself (--find), updates all of them at once (--update
# --all), one failing never stopping the others, and updates the one unit
# connected with no port named (--update).
if [ -z "${GADGET_RAWMIDI:-}" ]; then
  every_unit=()   # options of every unit (start_units)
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
      test "$(jq -r --arg completed "$text_completed" 'select(.status == 0 and .result == $completed) | .unit' "$work/bench.out" | sort | tr '\n' ' ')" = "1 2 3 "
    check "a table row per unit for people (standard error)" \
      test "$(grep -c "^[123]     $text_completed" "$work/bench.err")" -eq 3
    stop_units
    for n in 1 2 3; do check "unit $n's flash holds the images" unit_holds_images "$n"; done
    check "three logs" test "$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' 2>/dev/null | wc -l)" -eq 3
  fi

  echo "e2e: --update --all with unit 2 not in its update mode"
  if check "three emulators' ports appear" start_units 3 --not-in-update-mode; then
    bench_cli --update --all --json
    check "exit status 5, the first failure's (was $rc)" test "$rc" -eq 5
    check "one unit reports its box text" grep -qx "\[[123]\] $text_not_in_update_mode" "$work/bench.err"
    check "unit 2's record says so" \
      test "$(jq -r 'select(.input == "K4x Unit 2") | "\(.status) \(.result)"' "$work/bench.out")" = "5 $text_not_in_update_mode"
    stop_units
    for n in 1 3; do check "unit $n completed all the same" unit_holds_images "$n"; done
  fi

  # A unit that dies in the middle of its Code packets (a crashed unit, a
  # pulled cable): its ports vanish. The two others complete; that unit's
  # record says it timed out, the status is the time-out one, and the run
  # ends on that unit's own retry limits (all the sends of one packet), not
  # on an ordinary request's wait.
  # From its 21st Code packet on, unit 2 answers each 2 s late (within the
  # wait): the kill then always finds it in the middle, however long a busy
  # guest takes to see its 20 packets, and a kill that missed would end in
  # "completed" minutes later, a failure here, never a pass.
  # The updater's own log of a unit (written as the update runs).
  log_of_unit() { grep -l "^input: K4x Unit $1\$" "$XDG_STATE_HOME"/yorl-updater/update-*.log 2>/dev/null | head -n 1; }
  code_sends_of_unit() { local log; log=$(log_of_unit "$1"); [ -n "$log" ] || { echo 0; return; }; grep -c ' send code ' "$log"; }
  unit_got_code() { [ "$(code_sends_of_unit "$1")" -ge "$2" ]; }   # unit, Code packets at least
  every_unit_got_code() { unit_got_code 1 1 && unit_got_code 2 1 && unit_got_code 3 1; }
  echo "e2e: --update --all, unit 2 killed in the middle of its Code packets"
  every_unit=(--delay 100)   # 140 Code packets: about 15 s an update
  if check "three emulators' ports appear" start_units 3 --faults 'delay:code#21x100000=2000'; then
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
    # The sends of a packet last far longer in a slow guest than their
    # polls, so the time alone cannot tell them from an ordinary request's
    # wait: the unit's own log says which wait ended it.
    echo "   the run ended $took s after the kill"
    check "the run ends on the unit's Code packet retries (a seventh send in its log)" \
      grep -q " send code .* #$packet_sends (resend)\$" "$(log_of_unit 2)"
    check "unit 2's record: $text_timeout_4" \
      test "$(jq -r 'select(.input == "K4x Unit 2") | "\(.status) \(.result)"' "$work/bench.out")" = "3 $text_timeout_4"
    check "units 1 and 3 completed" \
      test "$(jq -r 'select(.status == 0) | .input' "$work/bench.out" | sort | tr '\n' ' ')" = "K4x Unit 1 K4x Unit 3 "
    check "unit 2's log ends with the time-out" bash -c 'tail -n 1 "$1" | grep -qF "end: failed: $2"' _ "$(log_of_unit 2)" "$text_timeout_4"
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
  # Unit 2 slows down after its 5th Code packet, for the same reason as above
  # (a busy guest once saw its 5 packets only once it had completed).
  every_unit=(--delay 50)   # 142 Code packets: some 10 to 20 s an update
  if check "$bench emulators' ports appear" start_units "$bench" --faults 'delay:code#6x100000=2000'; then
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
    check "unit 2's record: $text_timeout_4" \
      test "$(jq -r 'select(.input == "K4x Unit 2") | "\(.status) \(.result)"' "$work/bench.out")" = "3 $text_timeout_4"
    check "every other unit completed" \
      test "$(jq -r --arg completed "$text_completed" 'select(.status == 0 and .result == $completed) | .input' "$work/bench.out" | wc -l)" -eq $((bench - 1))
    check "$bench logs, none rotated away" test "$(find "$XDG_STATE_HOME/yorl-updater" -name 'update-*.log' | wc -l)" -eq "$bench"
    for n in $(seq "$bench"); do
      check "unit $n has its own log" test -n "$(log_of_unit "$n")"
    done
    unit_pids=("${unit_pids[0]}" "${unit_pids[@]:2}")
    stop_units
    # Unit 1's flash judged region by region, every other one byte for byte
    # against it: the same images written on the same fresh flash make the
    # same flash, and a check by the emulator is a program start each (31 of
    # them took a minute in the guest).
    check "unit 1's flash holds the images" unit_holds_images 1; unit1_holds=$?
    for n in $(seq 3 "$bench"); do
      check_after "$unit1_holds" "unit $n's flash holds the images (byte for byte unit 1's)" \
        cmp -s "$work/unit1.bin" "$work/unit$n.bin"
    done
  fi
  # shellcheck disable=SC2034  # read by start_units (lib.sh)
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
