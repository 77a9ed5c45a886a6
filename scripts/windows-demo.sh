#!/usr/bin/env bash
# The Windows agent in the demo without a display (scripts/run.sh): its real window under Wine on a
# virtual display of its own, with the Session ID and the Token typed in on the keyboard (xdotool)
# as a person would, then Enter. `stop` closes the window with Alt+F4, which ends the session at
# the server, then ends Wine and the display.
#   scripts/windows-demo.sh start AGENT_EXE STATE_DIR     (STATE_DIR holds sid and token files)
#   scripts/windows-demo.sh stop STATE_DIR
# The credentials go to xdotool in a script file of the private STATE_DIR, never on a command
# line, where `ps` shows them to every user of the machine.
set -euo pipefail

start() {
  local agent=$1 state=$2
  export WINEPREFIX="$state/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$state/display" 2>/dev/null &
  echo $! >"$state/xvfb.pid"
  local _ w=""
  for _ in $(seq 1 100); do [[ -s "$state/display" ]] && break; sleep 0.05; done
  [[ -s "$state/display" ]] || { echo "windows-demo: Xvfb did not start"; return 1; }
  export DISPLAY=":$(head -1 "$state/display")"
  wineboot -i >/dev/null 2>&1 || true
  wine "$agent" >"$state/agent.log" 2>&1 &
  echo $! >"$state/agent.pid"
  for _ in $(seq 1 300); do
    w=$(xdotool search --onlyvisible --name "^Velmora Agent$" 2>/dev/null | head -1) &&
      [[ -n $w ]] && xdotool windowfocus --sync "$w" 2>/dev/null && break
    w=""
    sleep 0.1
  done
  [[ -n $w ]] || { echo "windows-demo: the agent's window did not open"; return 1; }
  echo "$w" >"$state/window"
  sleep 0.5
  (
    umask 077
    printf 'key Tab\ntype --delay 20 "%s"\nkey Tab\ntype --delay 20 "%s"\nkey Return\n' \
      "$(cat "$state/sid")" "$(cat "$state/token")" >"$state/typing"
  )
  xdotool "$state/typing"
  rm -f "$state/typing"
  echo "windows-demo: typed the credentials into the Windows agent's window and pressed Enter"
}

stop() {
  local state=$1 _
  export WINEPREFIX="$state/prefix" DISPLAY=":$(head -1 "$state/display" 2>/dev/null)"
  if [[ -s "$state/window" && -s "$state/agent.pid" ]]; then
    xdotool windowfocus --sync "$(cat "$state/window")" 2>/dev/null &&
      xdotool key alt+F4 2>/dev/null || true
    # The window ends the session within 900 ms and then goes.
    for _ in $(seq 1 30); do kill -0 "$(cat "$state/agent.pid")" 2>/dev/null || break; sleep 0.1; done
  fi
  wineserver -k 2>/dev/null || true
  [[ -s "$state/xvfb.pid" ]] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
}

case "${1:-}" in
  start) start "$2" "$3" ;;
  stop) stop "$2" ;;
  *) echo "usage: windows-demo.sh start AGENT_EXE STATE_DIR | stop STATE_DIR" >&2; exit 2 ;;
esac
