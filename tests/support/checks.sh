# Helpers shared by the shell tests (sourced): a check line each, polling,
# and the emulated flash compared with the images. The caller sets $passed,
# $failed, $images (the images' folder) and $flash (the emulator's flash file).

check() { # description, command...
  local what=$1; shift
  if "$@"; then echo "ok - $what"; passed=$((passed + 1)); else echo "FAIL - $what"; failed=$((failed + 1)); fi
}

# Polls a command until it succeeds or the seconds run out.
wait_for() { # seconds, command...
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge "$end" ] && return 1; sleep 0.2; done
}

region_holds_image() { # image, flash address, region size
  local size; size=$(stat -c %s "$images/$1.BIN") || return 1
  cmp -s -n "$size" -i "0:$2" "$images/$1.BIN" "$flash" || return 1
  [ "$(tail -c +$(($2 + size + 1)) "$flash" | head -c $(($3 - size)) | tr -d '\377' | wc -c)" -eq 0 ]
}

flash_holds_images() {
  region_holds_image FS 0x1DD000 0x623000 && region_holds_image MAIN_INFO 0x119000 0x1000 \
    && region_holds_image Preset 0x23000 0x38000 && region_holds_image Main 0x5B000 0xBE000
}
