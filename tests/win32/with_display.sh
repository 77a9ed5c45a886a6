#!/usr/bin/env bash
# with_display.sh COMMAND...: runs COMMAND with DISPLAY set to a virtual X server of its own
# (Xvfb on the first free display number), which ends with it. Wine needs an X display to create
# windows. With VELMORA_TEST_DISPLAY set (scripts/windows.sh: the display its Wine prefix's
# desktop lives on), COMMAND runs on that display instead.
set -euo pipefail
if [[ -n ${VELMORA_TEST_DISPLAY:-} ]]; then
  DISPLAY=$VELMORA_TEST_DISPLAY exec "$@"
fi
NUMBER_FILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$NUMBER_FILE" 2>/dev/null &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -f "$NUMBER_FILE"' EXIT
for _ in $(seq 1 100); do
  [[ -s "$NUMBER_FILE" ]] && break
  kill -0 "$XVFB_PID" 2>/dev/null || { echo "with_display: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[[ -s "$NUMBER_FILE" ]] || { echo "with_display: Xvfb gave no display in 5 s" >&2; exit 1; }
DISPLAY=":$(head -1 "$NUMBER_FILE")" "$@"
