#!/usr/bin/env bash
# Builds the agent, the development server and the probe, starts the development server on
# 127.0.0.1 with a demo session, shows its Session ID, Token and dashboard, and opens the agent's
# window. Closing the window stops the server.
#
# Without a display (Linux, neither DISPLAY nor WAYLAND_DISPLAY set) everything runs in the
# background until Ctrl-C: a recorded story played round after round into a demo session, a decoy
# process under a remote-access tool's name, and the real agent in an invisible window that
# connects itself to a second session.
#
# VELMORA_PORT=N scripts/run.sh serves on 127.0.0.1:N instead of 5000; the development build's
# agent is then built to look for its development server there (server entry 4, which the
# development configuration sets; the later -DVELMORA_SERVER_4 below wins).
set -euo pipefail
cd "$(dirname "$0")/.."

PORT=${VELMORA_PORT:-5000}
if ! [[ "$PORT" =~ ^[0-9]+$ ]] || ((PORT < 1 || PORT > 65535)); then
  echo "run: VELMORA_PORT must be a port number from 1 to 65535, not '$PORT'" >&2
  exit 2
fi
SERVER_URL="http://127.0.0.1:$PORT/"

scripts/setup.sh
source scripts/platform-env.sh
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# ${a[@]+...}: macOS's bash 3.2 calls an empty array unbound under set -u.
cmake -S . -B build/dev ${GEN[@]+"${GEN[@]}"} ${LAUNCHER[@]+"${LAUNCHER[@]}"} \
  ${PLATFORM_CMAKE_ARGS[@]+"${PLATFORM_CMAKE_ARGS[@]}"} "${DEV_CMAKE_ARGS[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF \
  -DVELMORA_SERVER_4="$SERVER_URL"
cmake --build build/dev -j "$JOBS"

if [[ "$(uname -s)" == "Darwin" ]]; then
  AGENT="build/dev/src/app/Velmora Agent.app/Contents/MacOS/Velmora Agent"
else
  AGENT=build/dev/src/app/velmora-agent
fi
PROBE=build/dev/tools/probe/velmora-probe
LOG=build/dev/devserver.log
HEADLESS=
if [[ "$(uname -s)" != "Darwin" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  HEADLESS=1
fi
# Without a display, the Windows agent joins in too, under Wine (scripts/windows-demo.sh). Its
# development build looks for its server at 127.0.0.1:5000 (entry 4); scripts/windows.sh installs
# what it needs (mingw-w64, Wine, libcurl's source) and builds it.
WINDOWS_AGENT=
if [[ -n "$HEADLESS" && -x scripts/windows-demo.sh ]]; then
  if [[ "$PORT" != 5000 ]]; then
    echo "run: the Windows agent is left out: its development build looks for port 5000"
  elif WINDOWS_SKIP_TESTS=1 scripts/windows.sh build/windows >build/dev/windows-build.log 2>&1; then
    WINDOWS_AGENT=build/windows/src/app/velmora-agent.exe
  else
    echo "run: the Windows agent is left out: its build failed (build/dev/windows-build.log)"
  fi
fi

# Everything this run starts, stopped in reverse order at the end: the demo replay first (so that
# it ends its session while the server still answers), then the agent, the decoys, the server.
SERVER_PID=
REPLAY_PID=
XVFB_PID=
WINDOWS_DIR=
WINDOWS_PID=
DECOY_PID=
DEMO_DIR=
stop_all() {
  local status=$?
  trap '' INT TERM
  # A program ended by its signal makes `wait` fail; nothing here may end the clean-up early.
  set +e
  [[ -n "$REPLAY_PID" ]] && kill "$REPLAY_PID" 2>/dev/null && wait "$REPLAY_PID" 2>/dev/null
  if [[ -n "$WINDOWS_DIR" ]]; then
    kill "$WINDOWS_PID" 2>/dev/null
    scripts/windows-demo.sh stop "$WINDOWS_DIR" >/dev/null 2>&1
  fi
  if [[ -n "$XVFB_PID" ]]; then
    # Ending the agent lets xvfb-run finish as usual: it removes its folder and stops Xvfb, and
    # the agent never sees its X server go away under it.
    if [[ -s "$DEMO_DIR/agent.pid" ]]; then
      kill "$(cat "$DEMO_DIR/agent.pid")" 2>/dev/null
    else
      kill "$XVFB_PID" 2>/dev/null
    fi
    wait "$XVFB_PID" 2>/dev/null
  fi
  [[ -n "$DECOY_PID" ]] && kill "$DECOY_PID" 2>/dev/null && wait "$DECOY_PID" 2>/dev/null
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  [[ -n "$DEMO_DIR" ]] && rm -rf "$DEMO_DIR"
  # Only what this run started and then stopped is named.
  local stopped=()
  [[ -n "$REPLAY_PID" ]] && stopped+=("the demo replay")
  [[ -n "$XVFB_PID" ]] && stopped+=("the agent")
  [[ -n "$WINDOWS_DIR" ]] && stopped+=("the Windows agent")
  [[ -n "$DECOY_PID" ]] && stopped+=("the decoy")
  [[ -n "$SERVER_PID" ]] && stopped+=("the development server")
  if ((${#stopped[@]} > 0)); then
    local list=${stopped[0]} i
    for ((i = 1; i < ${#stopped[@]}; i++)); do
      if ((i == ${#stopped[@]} - 1)); then list+=" and ${stopped[i]}"; else list+=", ${stopped[i]}"; fi
    done
    [[ -n "$HEADLESS" ]] && echo
    echo "run: stopped $list (logs in build/dev/)."
  fi
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Without a display, Ctrl-C reaches this script alone: the server, the replay and the agent's X
# server run in sessions of their own, so that stop_all stops them in order rather than the
# terminal all at once. setsid execs its command (a background job leads no process group), so
# $! stays the program's own pid.
DETACH=()
if [[ -n "$HEADLESS" ]] && command -v setsid >/dev/null; then
  DETACH=(setsid)
fi

SERVER_ARGS=(--listen "127.0.0.1:$PORT")
[[ -n "$HEADLESS" ]] && SERVER_ARGS+=(--demo demo --demo real-agent)
[[ -n "$WINDOWS_AGENT" ]] && SERVER_ARGS+=(--demo windows-agent)
${DETACH[@]+"${DETACH[@]}"} build/dev/tools/devserver/velmora-devserver "${SERVER_ARGS[@]}" \
  >"$LOG" 2>&1 &
SERVER_PID=$!

for _ in $(seq 1 100); do
  grep -q 'Token:' "$LOG" 2>/dev/null && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    SERVER_PID=
    echo "run: the development server did not start:" >&2
    cat "$LOG" >&2
    if grep -q 'already in use' "$LOG"; then
      echo "run: port $PORT is taken. Stop the program that holds it, or choose another port:" \
        "VELMORA_PORT=$((PORT == 65535 ? 5001 : PORT + 1)) scripts/run.sh" >&2
      if [[ "$(uname -s)" == "Darwin" && "$PORT" == 5000 ]]; then
        echo "run: on macOS 12 and later AirPlay Receiver listens on port 5000; it can be turned" \
          "off in System Settings > General > AirDrop & Handoff (macOS 12: System Preferences >" \
          "Sharing)." >&2
      fi
    fi
    exit 1
  fi
  sleep 0.1
done
SIDS=()
TOKENS=()
while IFS= read -r line; do SIDS+=("$line"); done < <(sed -n 's/^ *Session ID: *//p' "$LOG")
while IFS= read -r line; do TOKENS+=("$line"); done < <(sed -n 's/^ *Token: *//p' "$LOG")
if ((${#SIDS[@]} == 0 || ${#TOKENS[@]} != ${#SIDS[@]})); then
  echo "run: the development server printed no demo session:" >&2
  cat "$LOG" >&2
  exit 1
fi

if [[ -z "$HEADLESS" ]]; then
  cat <<EOF

  Velmora development server
    Session ID: ${SIDS[0]}
    Token:      ${TOKENS[0]}
    Dashboard:  $SERVER_URL
    Log:        $LOG

  Type the Session ID and Token into the agent's window and press Connect.
  Closing the window stops the server.

EOF
  "$AGENT"
  exit 0
fi

# No display. Qt would otherwise tell, on every start, that it made up a runtime folder.
DEMO_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-demo.XXXXXX")
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  mkdir -m 700 "$DEMO_DIR/runtime"
  export XDG_RUNTIME_DIR="$DEMO_DIR/runtime"
fi
# The decoy: a harmless copy of sleep under the name of a listed remote-access tool.
DECOY="$DEMO_DIR/AnyDesk"
cp /bin/sleep "$DECOY"
DEMO_LOG=build/dev/demo-replay.log
AGENT_LOG=build/dev/agent.log
: >"$DEMO_LOG"

cat <<EOF

  Velmora development server, no display: everything runs in the background until Ctrl-C.
    Dashboard:  $SERVER_URL  (open it in a browser on this machine)

    Session ${SIDS[0]}  (Token: ${TOKENS[0]})
      A recorded story, round after round (about 30 s each): the app Notes hides its window
      "Answers" from screen capture; AnyDesk (a decoy: a copy of sleep) starts 8 s in and
      stays 12 s; Notes quits at about 24 s. A browser call listens from 2 s, the transcriber
      Whisper Notes from 4 s, the OBS virtual camera runs from 6 s and the BlackHole loopback
      device is the default input from 10 s, until 24 s; a Sidecar iPad joins the displays at
      12 s (reported a few seconds later).
    Session ${SIDS[1]}  (Token: ${TOKENS[1]})
      The real agent, in an invisible window that typed these credentials itself and pressed
      Connect: its heartbeats and snapshots, and the tool it sees.

    Try one:  $PROBE check --sid ${SIDS[0]} --token-file - --servers $SERVER_URL
              (then type the Token and press Enter)
    Logs: $LOG, $DEMO_LOG, $AGENT_LOG

EOF

# The agent's real window under a virtual X server; it reads the credentials from standard
# input and presses Connect itself. Its pid goes to a file so that stop_all can end it first.
printf '%s\n%s\n' "${SIDS[1]}" "${TOKENS[1]}" >"$DEMO_DIR/agent.credentials"
${DETACH[@]+"${DETACH[@]}"} xvfb-run -a sh -c 'echo $$ >"$1"; exec "$2" <"$3"' sh \
  "$DEMO_DIR/agent.pid" build/dev/tools/demo_agent/velmora-demo-agent \
  "$DEMO_DIR/agent.credentials" >"$AGENT_LOG" 2>&1 &
XVFB_PID=$!

# The Windows agent's real window under Wine, the credentials typed in on its keyboard.
if [[ -n "$WINDOWS_AGENT" && ${#SIDS[@]} -ge 3 ]]; then
  WINDOWS_DIR="$DEMO_DIR/windows"
  mkdir -m 700 "$WINDOWS_DIR"
  printf '%s' "${SIDS[2]}" >"$WINDOWS_DIR/sid"
  (umask 077 && printf '%s' "${TOKENS[2]}" >"$WINDOWS_DIR/token")
  echo "run: Session ${SIDS[2]} is the Windows agent under Wine: its window gets the credentials" \
    "typed in and Enter pressed (log: build/dev/windows-agent.log)"
  ${DETACH[@]+"${DETACH[@]}"} scripts/windows-demo.sh start "$WINDOWS_AGENT" "$WINDOWS_DIR" \
    >build/dev/windows-agent.log 2>&1 &
  WINDOWS_PID=$!
fi

# The story, played until stopped; the environment watch of this machine runs beside it, in the
# same session, and finds the decoy. Its output comes through a pipe so that each round can be
# told here, and the decoy started 8 passes (about 8 s) into it.
# The token goes in a file of the demo's private folder, not on the command line, where `ps` shows
# it to every user of this machine.
mkfifo "$DEMO_DIR/replay.out"
(umask 077 && printf '%s\n' "${TOKENS[0]}" >"$DEMO_DIR/replay.token")
${DETACH[@]+"${DETACH[@]}"} "$PROBE" replay --recording scripts/demo-recording.json \
  --sid "${SIDS[0]}" --token-file "$DEMO_DIR/replay.token" --servers "$SERVER_URL" --loop \
  --environment >"$DEMO_DIR/replay.out" 2>>"$DEMO_LOG" &
REPLAY_PID=$!
passes=-1
while IFS= read -r line; do
  echo "$line" >>"$DEMO_LOG"
  case "$line" in
    "round "*)
      echo "run: $(date +%H:%M:%S) demo round ${line#round } starts (the story above)"
      passes=0
      ;;
    "status "*)
      if ((passes >= 0)); then
        passes=$((passes + 1))
        if ((passes == 8)); then
          # It ends by itself after 12 s, long before the next round starts another.
          "$DECOY" 12 </dev/null >/dev/null 2>&1 &
          DECOY_PID=$!
        fi
      fi
      ;;
  esac
done <"$DEMO_DIR/replay.out"
echo "run: the demo replay ended by itself; see $DEMO_LOG" >&2
exit 1
