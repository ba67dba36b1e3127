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

# Polls a command until it succeeds or the seconds run out. The seconds are
# a ceiling, not an expected time: the wait ends as soon as the command
# succeeds, so a ceiling sized for a busy machine costs a quiet one nothing.
wait_for() { # seconds, command...
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge "$end" ] && return 1; sleep 0.2; done
}

# $images and $flash are the caller's.
# shellcheck disable=SC2154
region_holds_image() { # image, flash address, region size
  local size; size=$(stat -c %s "$images/$1.BIN") || return 1
  cmp -s -n "$size" -i "0:$2" "$images/$1.BIN" "$flash" || return 1
  [ "$(tail -c +$(($2 + size + 1)) "$flash" | head -c $(($3 - size)) | tr -d '\377' | wc -c)" -eq 0 ]
}

flash_holds_images() {
  region_holds_image FS 0x1DD000 0x623000 && region_holds_image MAIN_INFO 0x119000 0x1000 \
    && region_holds_image Preset 0x23000 0x38000 && region_holds_image Main 0x5B000 0xBE000
}
