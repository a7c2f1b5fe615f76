#!/usr/bin/env bash
# Runs a command with an X display and a window manager: the current one when there is one,
# else a private Xvfb with openbox that ends with the command.
#
# The private server picks a free display itself (-displayfd) and the command runs only once the
# server answering there is known to be the one started here, alive and with the screen asked
# for: a display number chosen by looking for a free lock file can be taken by another run
# starting at the same moment, and the tests would then drive that run's windows.
set -euo pipefail
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
width=1600 height=1000 depth=24
fail() {
  echo "with-display.sh: $*" >&2
  [[ -s "$dir/xvfb.log" ]] && sed 's/^/  Xvfb: /' "$dir/xvfb.log" >&2
  exit 1
}
dir=$(mktemp -d)
xvfb="" wm=""
trap 'kill $wm $xvfb 2>/dev/null || true; wait || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# -noreset: by default the server starts over each time its last client leaves, and a client
# connecting in that moment is refused (the window manager right after the check below).
Xvfb -displayfd 3 -noreset -screen 0 "${width}x${height}x${depth}" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# The server writes its display number once it accepts connections; the pipe ends without one
# when it exits first. The bound only keeps a server that hangs from holding CI for good.
number=""
read -r -t 300 number <"$dir/display" || true
[[ "$number" =~ ^[0-9]+$ ]] || fail "Xvfb gave no display"
# The number came from this server, which holds the display's sockets for as long as it runs.
kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended after taking display :$number"
export DISPLAY=":$number"
info=$(xdpyinfo 2>/dev/null) || fail "display :$number does not answer"
grep -Eq "^ +dimensions: +${width}x${height} pixels" <<<"$info" && grep -Eq "^ +depth of root window: +${depth} planes" <<<"$info" ||
  fail "display :$number does not have the ${width}x${height}x${depth} screen asked for"
openbox >"$dir/openbox.log" 2>&1 &
wm=$!
# Generous bound: a busy machine may take many seconds to bring the manager up.
for _ in $(seq 600); do
  wmctrl -m >/dev/null 2>&1 && break
  kill -0 "$wm" 2>/dev/null || fail "openbox ended on display :$number: $(cat "$dir/openbox.log")"
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || fail "no window manager came up on display :$number"
status=0
"$@" || status=$?
# Once the server is gone its display number is free for another run's server, so a command
# that went on past that point may have driven windows that were not its own.
kill -0 "$xvfb" 2>/dev/null || fail "Xvfb on display :$number ended while the command ran"
exit "$status"
