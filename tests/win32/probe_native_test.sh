#!/usr/bin/env bash
# velmora-probe.exe under Wine against the Linux build's own programs:
#   1. encode, encode --spaced and sign write byte for byte what the Linux velmora-probe writes
#      (UTF-8 text, escapes, numbers, a UTF-8 token), and refuse bad input with the same status;
#   2. send delivers a heartbeat to a Linux velmora-devserver over plain HTTP on loopback, and the
#      server stored it;
#   3. send over HTTPS (Schannel) to the same server with a localhost certificate: delivered with
#      the CA given by --cacert, and with the server's own key pinned; refused, with nothing
#      stored, when --cacert names another CA or the pin is another key's.
#   tests/win32/probe_native_test.sh PROBE_EXE NATIVE_PROBE NATIVE_DEVSERVER
# Each server listens on a free port of 127.0.0.1 (--listen 127.0.0.1:0) and the probe is given
# that address, so nothing here needs the development build's fixed 127.0.0.1:5000. HTTPS goes to
# https://localhost:PORT/: Wine's Schannel fails the name check for an IP address. Wine's Schannel
# checks no system trust store, so the store's refusal of an unknown CA needs a real Windows.
# Run from scripts/windows.sh it uses that run's Wine prefix; alone, one of its own.
set -euo pipefail
if (($# != 3)) || [[ -z $1 || -z $2 || -z $3 ]]; then
  echo "probe_native_test: SKIPPED: needs PROBE_EXE NATIVE_PROBE NATIVE_DEVSERVER" \
    "(scripts/windows.sh passes them when VELMORA_PROBE and VELMORA_DEVSERVER are set)" >&2
  exit 0
fi
EXE=$(realpath "$1")
PROBE=$(realpath "$2")
DEVSERVER=$(realpath "$3")
LIMIT=${PROBE_TEST_LIMIT:-30} # seconds for any one program of the test

WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmora-probe-test.XXXXXX")
PIDS=()
OWN_PREFIX=0
if [[ -z ${WINEPREFIX:-} ]]; then
  export WINEPREFIX="$WORK/prefix"
  OWN_PREFIX=1
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  local p
  for p in ${PIDS[@]+"${PIDS[@]}"}; do kill "$p" 2>/dev/null || true; done
  for p in ${PIDS[@]+"${PIDS[@]}"}; do wait "$p" 2>/dev/null || true; done
  if ((OWN_PREFIX)); then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "probe_native_test: FAILED: $*" >&2
  local log
  for log in "$WORK"/*.log; do
    [[ -s $log ]] && { echo "--- $(basename "$log"):" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
win() { timeout -k 5 "$LIMIT" wine "$EXE" "$@"; }

# 1. Byte output. Each payload through both probes; outputs compared with cmp, exit status too.
TOKENS=("t0k3n" "sécret☃ 答案")
P=$WORK/payloads
mkdir -p "$P"
printf '{}' >"$P/empty.json"
printf '{"type":"HEARTBEAT","sid":"s-1","seq":1,"ts":1767225600.125,"windows":[]}' >"$P/heartbeat.json"
printf '{"title":"Réponses — 答案 ☃ 😀","c":"\\u0001\\t\\"\\\\/","n":[1,2.5,-0.0,1e300,-7],%s}' \
  '"o":{"z":null,"a":true}' >"$P/utf8.json"
printf '{\r\n  "b" : "e\xcc\x81",\r\n  "a" : [ ]\r\n}\r\n' >"$P/crlf.json"
printf '{"a":1} trailing' >"$P/bad.json"
printf '{"a":"\xff"}' >"$P/bad-utf8.json"
compared=0
compare() { # compare NAME INPUT ARGS...: the same bytes on standard output and the same status
  local name=$1 input=$2 rc_linux=0 rc_win=0
  shift 2
  "$PROBE" "$@" <"$input" >"$WORK/$name.linux" 2>/dev/null || rc_linux=$?
  win "$@" <"$input" >"$WORK/$name.win" 2>"$WORK/$name.stderr" || rc_win=$?
  ((rc_linux == rc_win)) || fail "$name: exit $rc_win under Wine, $rc_linux on Linux"
  cmp "$WORK/$name.linux" "$WORK/$name.win" ||
    fail "$name: output differs: $(od -c "$WORK/$name.win" | head -3)"
  compared=$((compared + 1))
}
for f in "$P"/*.json; do
  n=$(basename "$f" .json)
  compare "encode-$n" "$f" encode
  compare "spaced-$n" "$f" encode --spaced
done
for i in "${!TOKENS[@]}"; do
  for n in empty utf8 crlf; do compare "sign$i-$n" "$P/$n.json" sign --token "${TOKENS[$i]}"; done
done
[[ -s $WORK/encode-utf8.win && -s $WORK/sign1-utf8.win ]] || fail "no output to compare"
echo "probe_native_test: encode, encode --spaced and sign: $compared outputs byte for byte the Linux probe's"

# A development server (the Linux build's) on a free port: start_server NAME ARGS... sets PORT.
start_server() {
  local name=$1 _
  shift
  "$DEVSERVER" --listen 127.0.0.1:0 --session "$SID" --token "$TOKEN" "$@" \
    >"$WORK/$name.out" 2>"$WORK/$name.log" &
  PIDS+=($!)
  PORT=""
  for _ in $(seq 1 100); do
    PORT=$(sed -n 's|^velmora-devserver listening on https\{0,1\}://127\.0\.0\.1:\([0-9]*\)/$|\1|p' \
      "$WORK/$name.out")
    [[ -n $PORT ]] && return 0
    kill -0 "${PIDS[-1]}" 2>/dev/null || fail "$name did not start: $(cat "$WORK/$name.out")"
    sleep 0.05
  done
  fail "$name did not start in 5 s"
}
# How many HEARTBEAT events the server stored for the session: stored_heartbeats BASE_URL [CA].
stored_heartbeats() {
  timeout 10 python3 - "$1" "$SID" "${2:-}" <<'PY'
import json, ssl, sys, urllib.parse, urllib.request
base, sid, ca = sys.argv[1], sys.argv[2], sys.argv[3]
ctx = ssl.create_default_context(cafile=ca) if ca else None
url = f"{base}dev/sessions/{urllib.parse.quote(sid, safe='')}/events"
data = json.load(urllib.request.urlopen(url, timeout=5, context=ctx))
events = data.get("events", []) if isinstance(data, dict) else data
print(sum(1 for e in events if (e.get("type") or e.get("event", {}).get("type")) == "HEARTBEAT"))
PY
}
send() { # send NAME ARGS...: the probe's send; its status in RC, standard error in NAME.log
  local name=$1
  shift
  RC=0
  win send --sid "$SID" --token-file "$WORK/token" "$@" </dev/null >"$WORK/$name.stdout" \
    2>"$WORK/$name.log" ||
    RC=$?
}

delivered() { # delivered NAME ARGS...: send, which must say delivered and exit 0
  send "$@"
  ((RC == 0)) && [[ $(cat "$WORK/$1.stdout") == delivered ]] ||
    fail "$1: exit $RC, $(cat "$WORK/$1.stdout")"
}

SID="win-probe-$$"
TOKEN=${TOKENS[1]}
printf '%s\n' "$TOKEN" >"$WORK/token"

# 2. Plain HTTP, the development configuration.
start_server http
HTTP="http://127.0.0.1:$PORT/"
delivered send-http --servers "$HTTP"
[[ $(stored_heartbeats "$HTTP") == 1 ]] || fail "the server did not store the heartbeat sent over HTTP"
echo "probe_native_test: send over HTTP: delivered, one heartbeat stored"

# 3. HTTPS with Schannel: a localhost certificate from a CA of the test's own, and another CA.
cd "$WORK"
ossl() { timeout 20 openssl "$@" 2>>"$WORK/openssl.log" >/dev/null || fail "openssl $1"; }
for ca in ca other-ca; do
  ossl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$ca.key" -out "$ca.pem" \
    -days 2 -subj "/CN=Velmora test $ca" -addext basicConstraints=critical,CA:true \
    -addext keyUsage=critical,keyCertSign,cRLSign
done
ossl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr \
  -subj "/CN=localhost"
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:false\n' >server.ext
ossl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
  -out server.pem
PIN="sha256//$(openssl x509 -in server.pem -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | openssl base64)"
OTHER_PIN="sha256//$(openssl pkey -in other-ca.key -pubout -outform der |
  openssl dgst -sha256 -binary | openssl base64)"
cd - >/dev/null

start_server https --tls "$WORK/server.pem" "$WORK/server.key"
HTTPS="https://localhost:$PORT/"
refused() { # refused NAME WHY ARGS...: not delivered, the reason on standard error, nothing stored
  local name=$1 why=$2
  shift 2
  send "$name" --servers "$HTTPS" "$@"
  ((RC == 1)) && [[ $(cat "$WORK/$name.stdout") == "not delivered"* ]] ||
    fail "$name: exit $RC, $(cat "$WORK/$name.stdout")"
  grep -q "$why" "$WORK/$name.log" || fail "$name: the reason is not \"$why\""
  [[ $(stored_heartbeats "$HTTPS" "$WORK/ca.pem") == 0 ]] || fail "$name: a heartbeat was stored"
}
refused untrusted "certificate is not trusted" --cacert "$WORK/other-ca.pem"
refused pin-mismatch "not one of the pinned keys" --cacert "$WORK/ca.pem" --pin "$OTHER_PIN"
echo "probe_native_test: HTTPS: another CA and another key's pin refused, nothing stored"
delivered send-https --servers "$HTTPS" --cacert "$WORK/ca.pem"
delivered send-https-pinned --servers "$HTTPS" --cacert "$WORK/ca.pem" --pin "$OTHER_PIN" --pin "$PIN"
[[ $(stored_heartbeats "$HTTPS" "$WORK/ca.pem") == 2 ]] ||
  fail "the server did not store the two heartbeats sent over HTTPS"
echo "probe_native_test: HTTPS to localhost: delivered with --cacert, and with the server's key pinned"
