#!/usr/bin/env bash
# Runs a command with an X display and a window manager: the current one when there is one,
# else a private Xvfb with openbox that ends with the command.
set -euo pipefail
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
number=$((90 + RANDOM % 400))
while [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$number"
# Generous bounds: a busy machine may take many seconds to bring the server and the manager up.
for _ in $(seq 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 600); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
"$@"
