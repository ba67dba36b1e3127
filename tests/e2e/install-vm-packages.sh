#!/usr/bin/env bash
# Installs what the QEMU guests of the end-to-end tests need on the host
# (the guest boots Debian's kernel and sees the host's files read-only).
# Idempotent: does nothing when everything is there.
exec "$(dirname "$0")/../../tools/install-deps.sh" vm
