#!/usr/bin/env bash
# The command line (the demo's, on its emulated device) as a user meets it:
# started by name through PATH from another folder it finds its images; its
# log folder is fine, a file, a folder it may not write, a full file system:
# the update completes each time, says once on standard error why there is no
# log or that it is incomplete, and prints where the log is; from a desktop
# whose X server refuses this user it says nothing of X. The demo's own options
# as its help names them, and every help text within 80 columns.
# usage: command_line_test.sh <path of updater-demo>
# The program's layout, title and texts come from the build (load_program_facts).
# shellcheck disable=SC2154
set -uo pipefail
demo=$(realpath "$1")
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
load_program_facts "$(dirname "$demo")" || exit 1
bindir=$(dirname "$demo")
work=$(mktemp -d)
chmod 755 "$work"
trap 'umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/elsewhere"
passed=0 failed=0

# Runs the demo by name from another folder, without a display (a terminal on
# a machine without a screen), with XDG_STATE_HOME=$1; the rest
# of the arguments go before it (e.g. setpriv as another user). Sets $rc,
# $out and $err (a message continued on the line below, its problem too long
# for the line, joined back into one line).
update() {
  local state=$1; shift
  (cd "$work/elsewhere" && env -u DISPLAY -u XAUTHORITY XDG_STATE_HOME="$state" PATH="$bindir:$PATH" "$@" updater-demo --update --port K4x --delay 0 \
     >"$work/out" 2>"$work/err")
  rc=$?; out=$(cat "$work/out"); err=$(joined "$work/err")
}
joined() { sed -z 's/:\n  /: /g' "$1"; }

# Checks the outcome: completed, $1 lines on stderr starting with $2, and the
# log line on stdout ($3: "Update log: " or "Update log (incomplete): "; empty: none).
expect() {
  local what=$1 errors=$2 error_start=$3 log_line=$4
  [ "$rc" -eq 0 ] && grep -qxF "$text_completed" <<<"$out" || { fail "$what: status $rc: $out $err"; return; }
  [ "$(grep -c . <<<"$err")" -eq "$errors" ] || { fail "$what: expected $errors line(s) on stderr: $err"; return; }
  [ -z "$error_start" ] || grep -q "^$error_start" <<<"$err" || { fail "$what: stderr does not say \"$error_start\": $err"; return; }
  if [ -n "$log_line" ]; then
    local file; file=$(sed -n "s/^$log_line//p" <<<"$out")
    [ -n "$file" ] && [ -f "$file" ] && [ -z "$(tail -c 1 "$file")" ] \
      || { fail "$what: no \"$log_line<file>\" line naming a file that ends with a whole line: $out"; return; }
  elif grep -q "^Update log" <<<"$out"; then
    fail "$what: names a log it does not have: $out"; return
  fi
  ok "$what"
}

update "$work/state"
expect "started by name from another folder, a log folder to write" 0 "" "Update log: "

touch "$work/a-file"
update "$work/a-file"
expect "XDG_STATE_HOME is a file" 1 "No update log is kept: the folder $work/a-file/yorl-updater cannot be made" ""

# A folder without write permission: root may write anywhere, so as root the
# update runs as nobody.
mkdir -m 555 "$work/read-only"
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
update "$work/read-only" "${as_user[@]}"
expect "a folder without write permission" 1 "No update log is kept: .*Permission denied" ""

# A small file system that fills up during the update (a 4 KiB tmpfs; the log
# of a whole update is about 10 KiB): mounted in a mount namespace of its own.
mkdir "$work/full"
ns=(unshare -m)
[ "$(id -u)" -eq 0 ] || ns=(unshare -rm)
if "${ns[@]}" true 2>/dev/null; then
  (cd "$work/elsewhere" && env -u DISPLAY -u XAUTHORITY "${ns[@]}" sh -c 'mount -t tmpfs -o size=4k tmpfs "$1" && XDG_STATE_HOME="$1" PATH="$2:$PATH" \
       updater-demo --update --port K4x --delay 0 && cp -r "$1/yorl-updater" "$3/full-copy"' \
       sh "$work/full" "$bindir" "$work" >"$work/out" 2>"$work/err")
  rc=$?; out=$(sed "s|$work/full/yorl-updater/|$work/full-copy/|" "$work/out"); err=$(joined "$work/err")
  expect "a file system that fills up" 1 "The update log is incomplete: writing .* failed (No space left on device)" "Update log (incomplete): "
else
  fail "no mount namespace here (unshare -m): the full file system case cannot run"
fi

# From a desktop's terminal, as a user the X server does not let in (another
# user's desktop, sudo): DISPLAY is set, and the command line needs no display,
# so nothing of X is said. The server here takes only the holder of a cookie.
cookie_file=$work/xauthority
xauth -f "$cookie_file" add :0 MIT-MAGIC-COOKIE-1 "$(mcookie)" 2>/dev/null
rm -f "$work/xready"; mkfifo "$work/xready"
Xvfb -displayfd 3 -auth "$cookie_file" -nolisten tcp 3>"$work/xready" 2>/dev/null &
xvfb=$!
if read -r -t 30 number <"$work/xready" && [ -n "$number" ]; then
  (cd "$work/elsewhere" && DISPLAY=":$number" XAUTHORITY=/dev/null XDG_STATE_HOME="$work/x-state" PATH="$bindir:$PATH"      updater-demo --update --port K4x --delay 0 >"$work/out" 2>"$work/err")
  rc=$?; out=$(cat "$work/out"); err=$(cat "$work/err")
  expect "with DISPLAY naming a server that refuses this user" 0 "" "Update log: "
else
  fail "no Xvfb for the DISPLAY case"
fi
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null


# The demo's options as a user tries them from its help and the README.
# Runs the demo without a display; sets $rc and $said (stdout and stderr).
demo() {
  said=$(cd "$work/elsewhere" && env -u DISPLAY -u XAUTHORITY XDG_STATE_HOME="$work/state" "$demo" "$@" 2>&1)
  rc=$?
}
# (on a port that is not there: a whole update at 3000 bytes a second lasts minutes)
demo --update --port Nope --max-rate 3000
check "the demo takes --max-rate, as the README pairs it with a slow interface" \
  bash -c '[ "$1" -eq 8 ] && grep -q "^MIDI input \"Nope\" is not there" <<<"$2"' _ "$rc" "$said"
demo --version
check "the demo answers --version with the version line" bash -c '[ "$1" -eq 0 ] && [ "$2" = "$3" ]' _ "$rc" "$said" "$version_line"
demo --units 3
check "--units alone says what it goes with" \
  bash -c '[ "$1" -eq 2 ] && [ "$2" = "updater-demo: --units goes with --update, --list or --find (--help shows the options)" ]' _ "$rc" "$said"
demo --update --port K4x --delay 0 --link-buffer 1024
check "--link-buffer without --link-rate is refused" \
  bash -c '[ "$1" -eq 2 ] && grep -q "^updater-demo: --link-buffer goes with --link-rate" <<<"$2"' _ "$rc" "$said"
demo --update --port K4x --max-rate 10000000
check "a --max-rate too high says the limits, with the demo's prefix" \
  bash -c '[ "$1" -eq 2 ] && grep -qx "updater-demo: --max-rate needs a number of bytes a second, 300 to 1000000" <<<"$2"' _ "$rc" "$said"
demo --update --port K4x --frobnicate
check "the command line's own errors carry the demo's prefix" \
  bash -c '[ "$1" -eq 2 ] && grep -q "^updater-demo: unknown option --frobnicate" <<<"$2"' _ "$rc" "$said"

# Every help within 80 columns, each option apart from its text.
for program in updater-demo device-emulator; do
  help=$("$bindir/$program" --help)
  check "$program --help fits 80 columns" bash -c '! awk "length > 80" <<<"$1" | grep -q .' _ "$help"
  check "$program --help: every option stands apart from its text" \
    bash -c '! grep -qE "^  --[a-z-]+( [A-Z]+)? [a-z(]" <<<"$1"' _ "$help"
done

finish
