#!/usr/bin/env bash
# scripts/run.sh as a newcomer runs it without a display, in a copy of the checkout whose build is
# already there: setup and cmake are stand-ins that do nothing, the server and the probe are the
# ones just built, and the agent is a stand-in that records what it was given (the real one would
# look for its server on the port the build was configured with).
#
# Usage: run_sh_test.sh SOURCE_DIR DEVSERVER PROBE
set -euo pipefail
SRC=$1
DEVSERVER=$2
PROBE=$3

ROOT=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run-test.XXXXXX")
RUN_PID=
HOLDER_PID=
cleanup() {
  set +e  # a program ended by its signal makes `wait` fail; the folder must still go
  [[ -n "$RUN_PID" ]] && kill -TERM "$RUN_PID" 2>/dev/null && wait "$RUN_PID" 2>/dev/null
  [[ -n "$HOLDER_PID" ]] && kill "$HOLDER_PID" 2>/dev/null && wait "$HOLDER_PID" 2>/dev/null
  [[ -n "${KEEP:-}" ]] || rm -rf "$ROOT"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- run.sh output:" >&2
  cat "$ROOT/out" >&2 2>/dev/null || true
  exit 1
}

mkdir -p "$ROOT/scripts" "$ROOT/bin" "$ROOT/build/dev/tools/devserver" \
  "$ROOT/build/dev/tools/probe" "$ROOT/build/dev/tools/demo_agent"
cp "$SRC/scripts/run.sh" "$SRC/scripts/platform-env.sh" "$SRC/scripts/demo-recording.json" \
  "$ROOT/scripts/"
chmod +x "$ROOT/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$ROOT/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$ROOT/bin/cmake"
# xvfb-run -a COMMAND...: the stand-in agent needs no X server.
printf '#!/bin/sh\nshift\nexec "$@"\n' >"$ROOT/bin/xvfb-run"
ln -s "$DEVSERVER" "$ROOT/build/dev/tools/devserver/velmora-devserver"
ln -s "$PROBE" "$ROOT/build/dev/tools/probe/velmora-probe"
cat >"$ROOT/build/dev/tools/demo_agent/velmora-demo-agent" <<'EOF'
#!/bin/sh
# What the agent was handed: its arguments and its standard input.
echo "$@" >"$(dirname "$0")/agent.args"
cat >"$(dirname "$0")/agent.stdin"
exec sleep 600
EOF
chmod +x "$ROOT/scripts/setup.sh" "$ROOT/bin/cmake" "$ROOT/bin/xvfb-run" \
  "$ROOT/build/dev/tools/demo_agent/velmora-demo-agent"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$ROOT/bin:$PATH" VELMORA_PORT="$1" \
    "$ROOT/scripts/run.sh" >"$ROOT/out" 2>&1 &
  RUN_PID=$!
}

# 1. The port is taken: run.sh says so and names nothing it stopped, since nothing started.
PORT=$(free_port)
python3 -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1",int(sys.argv[1]))); s.listen(); time.sleep(120)' "$PORT" &
HOLDER_PID=$!
for _ in $(seq 1 50); do (echo >"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done
run "$PORT"
status=0
wait "$RUN_PID" || status=$?
RUN_PID=
((status == 1)) || fail "a taken port: exit status $status, expected 1"
grep -qx "run: port $PORT is taken. Stop the program that holds it, or choose another port: VELMORA_PORT=$((PORT + 1)) scripts/run.sh" "$ROOT/out" ||
  fail "a taken port is not told as such"
! grep -q 'stopped' "$ROOT/out" || fail "after a failed start run.sh says it stopped something"
kill "$HOLDER_PID" && wait "$HOLDER_PID" 2>/dev/null || true
HOLDER_PID=

# 2. A start: the banner shows both sessions with their tokens, no token is on a command line, the
# agent reads its credentials on standard input, and stopping it names what it stopped (a
# termination request here: a background job of a script ignores SIGINT, and run.sh treats both
# alike).
PORT=$(free_port)
run "$PORT"
for _ in $(seq 1 300); do grep -q 'demo round 1 starts' "$ROOT/out" && break; sleep 0.1; done
grep -q 'demo round 1 starts (the story above)' "$ROOT/out" || fail "no round line"
mapfile -t TOKENS < <(sed -n 's/^ *Token: *//p' "$ROOT/build/dev/devserver.log")
((${#TOKENS[@]} == 2)) || fail "the server made up ${#TOKENS[@]} sessions, expected 2"
for t in "${TOKENS[@]}"; do
  grep -q "(Token: $t)" "$ROOT/out" || fail "the banner does not show the token $t"
  for p in /proc/[0-9]*; do
    cmd=$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null) || continue
    [[ "$cmd" == *"$t"* ]] && fail "a token is on the command line of: $cmd"
  done
done
for _ in $(seq 1 50); do [[ -s "$ROOT/build/dev/tools/demo_agent/agent.stdin" ]] && break; sleep 0.1; done
grep -qx "${TOKENS[1]}" "$ROOT/build/dev/tools/demo_agent/agent.stdin" ||
  fail "the agent did not get its token on standard input"
[[ "$(grep -c 'starts (the story above)' "$ROOT/out")" -ge 1 ]] || fail "no short round line"
[[ "$(grep -c 'Notes quits at about 24 s' "$ROOT/out")" == 1 ]] || fail "the story is not told once"
kill -TERM "$RUN_PID"
status=0
wait "$RUN_PID" || status=$?
RUN_PID=
((status == 130)) || fail "stopped: exit status $status, expected 130"
tail -1 "$ROOT/out" | grep -Eqx 'run: stopped the demo replay, the agent(, the decoy)? and the development server \(logs in build/dev/\)\.' ||
  fail "the end does not name what it stopped"
echo "run.sh: all cases passed"
