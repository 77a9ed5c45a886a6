#!/usr/bin/env bash
# The Windows agent as a person uses it, under Wine on a virtual display: its real window opens,
# the Session ID and the Token are typed with the keyboard (Tab, the text, Tab, the text, Enter),
# and the development server stores the session's heartbeat and snapshots. Two runs, each with a
# session of its own: in the first Alt+F4 closes the window; in the second Wine ends the user's
# session (wineboot --end-session: WM_QUERYENDSESSION and WM_ENDSESSION to every top-level window
# of the prefix, then the end of its processes), as a log-off or a shutdown does on Windows. Each
# time the end of the session must arrive within the window's 900 ms.
#   tests/win32/live_window_test.sh AGENT_EXE DEVSERVER [SCREENSHOT.png]
# The agent's development build talks to http://127.0.0.1:5000/ (server entry 4). So that no other
# program on this machine can be that server, or be disturbed by this one, the test runs in a
# network namespace of its own (unshare), whose loopback only it uses, with a Wine prefix of its
# own.
set -euo pipefail
if [[ -z "${VELMORA_OWN_NETWORK:-}" ]]; then
  USERNS=()
  [[ $(id -u) -ne 0 ]] && USERNS=(-r)
  exec unshare "${USERNS[@]}" -n env VELMORA_OWN_NETWORK=1 "$0" "$@"
fi
AGENT=$(realpath "$1")
DEVSERVER=$(realpath "$2")
SHOT=${3:-}
HERE=$(cd "$(dirname "$0")" && pwd)
ip link set lo up

WORK=$(mktemp -d)
# A Wine prefix of its own, whose wineserver starts inside this network namespace: Wine's sockets
# go through the wineserver, and one started outside would reach the machine's own loopback.
export WINEPREFIX="$WORK/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
RUN=""  # the folder of the run under way
fail() {
  echo "live_window_test: FAILED: $*" >&2
  echo "--- development server log:" >&2
  cat "$RUN/server.log" >&2 || true
  exit 1
}

# What the server stored for the session: "EVENT_TYPE..." lines, then "end" when it ended.
stored() {
  python3 - "$SID" <<'PY'
import json, sys, urllib.request
sid = sys.argv[1]
base = "http://127.0.0.1:5000/dev/sessions"
events = json.load(urllib.request.urlopen(f"{base}/{sid}/events", timeout=2))
for e in events.get("events", events) if isinstance(events, dict) else events:
    print(e.get("type") or e.get("event", {}).get("type"))
for s in json.load(urllib.request.urlopen(base, timeout=2)):
    if s["sid"] == sid and s.get("last_end") is not None:
        print("end")
PY
}
wait_for() {  # wait_for WHAT SECONDS
  local _
  for _ in $(seq 1 $(($2 * 10))); do
    stored 2>/dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  return 1
}

"$HERE/with_display.sh" wineboot -i >/dev/null 2>&1 || true

# one_run END_BY [SCREENSHOT]: a development server with one made-up session,
# windows-agent-xxxxxxxx; the agent typed into, then ended by END_BY (alt+F4 or end-session).
one_run() {
  local end_by=$1 shot=${2:-} server display
  RUN="$WORK/$end_by"
  mkdir -p "$RUN"
  "$DEVSERVER" --listen 127.0.0.1:5000 --demo windows-agent >"$RUN/server.log" 2>&1 &
  server=$!
  PIDS+=("$server")
  for _ in $(seq 1 100); do grep -q 'Token:' "$RUN/server.log" && break; sleep 0.1; done
  SID=$(sed -n 's/^ *Session ID: *//p' "$RUN/server.log" | head -1)
  TOKEN=$(sed -n 's/^ *Token: *//p' "$RUN/server.log" | head -1)
  [[ $SID == windows-agent-* && -n $TOKEN ]] || fail "the development server gave no session"

  "$HERE/with_display.sh" bash -c '
    set -euo pipefail
    wine "$1" >"$2/agent.log" 2>&1 &
    echo $! >"$2/agent.pid"
    W=""
    for _ in $(seq 1 200); do
      W=$(xdotool search --onlyvisible --name "^Velmora Agent$" 2>/dev/null | head -1) &&
        [[ -n $W ]] && xdotool windowfocus --sync "$W" 2>/dev/null && break
      W=""
      sleep 0.1
    done
    [[ -n $W ]] || { echo "no window" >"$2/result"; exit 0; }
    sleep 0.5
    xdotool key Tab
    xdotool type --delay 20 "$3"
    xdotool key Tab
    xdotool type --delay 20 "$4"
    xdotool key Return
    echo "$W" >"$2/window"
    # Wait here until the test is done with the window (the display ends with this script).
    while [[ ! -e "$2/done" ]]; do sleep 0.1; done
    if [[ -n "$5" ]]; then
      "$6" "$5" || true
    fi
    if [[ $7 == end-session ]]; then
      wineboot --end-session >"$2/wineboot.log" 2>&1 || echo "wineboot failed" >"$2/result"
    else
      xdotool windowfocus --sync "$W"
      xdotool key alt+F4
    fi
    for _ in $(seq 1 50); do kill -0 "$(cat "$2/agent.pid")" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$(cat "$2/agent.pid")" 2>/dev/null && echo "still running" >"$2/result"
    exit 0
  ' bash "$AGENT" "$RUN" "$SID" "$TOKEN" "$shot" "${VELMORA_SCREENSHOT_TOOL:-true}" "$end_by" &
  display=$!
  PIDS+=("$display")

  for _ in $(seq 1 300); do [[ -e "$RUN/window" || -e "$RUN/result" ]] && break; sleep 0.1; done
  [[ -e "$RUN/result" ]] && fail "$(cat "$RUN/result")"
  [[ -e "$RUN/window" ]] || fail "the agent's window did not open in 30 s"
  wait_for HEARTBEAT 20 || fail "no heartbeat from the typed-in session in 20 s"
  wait_for SNAPSHOT 15 || fail "no snapshot in 15 s"
  touch "$RUN/done"
  wait "$display" || true
  [[ -e "$RUN/result" ]] && fail "after $end_by the agent was $(cat "$RUN/result")"
  wait_for end 3 || fail "no end of session after $end_by"
  echo "live_window_test: typed in, heartbeat and snapshots stored, $end_by, session ended"
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}

one_run alt+F4 "$SHOT"
one_run end-session
