#!/usr/bin/env bash
# Runs one GUI test program on its own virtual X server (2560 x 2048, 24 bit), like
# `xvfb-run -a -s "-screen 0 2560x2048x24"`, but lets Xvfb pick the free display number
# itself (-displayfd): several test programs, from several build folders, can start at
# once without racing for the same number.
set -euo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 2560x2048x24" "$@"
fi

fifo_dir="$(mktemp -d)"
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"

Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT

display_number=""
if ! read -r -t 30 display_number <"$fifo_dir/display" || [ -z "$display_number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$fifo_dir/xvfb.log" >&2 || true
  exit 1
fi

export DISPLAY=":$display_number"
set +e
"$@"
status=$?
set -e
exit $status
