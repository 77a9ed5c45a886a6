#!/usr/bin/env bash
# Checks a macOS build on a real Mac, after scripts/test.sh has built it: the live back ends through
# velmora-probe, then the installed app bundle (Info.plist, icon, signature, no load path or rpath
# into Homebrew or the build tree) starting up through LaunchServices with the native platform and
# stopping on SIGTERM, and the build tree's bundle doing the same run directly with the offscreen
# platform (macdeployqt deploys only the cocoa platform plug-in, so the installed copy has no
# offscreen one). CI runs it on its macOS runners.
#   scripts/macos-smoke.sh [BUILD_DIR]     (default build/ci-normal)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/ci-normal}
PROBE=$BUILD/tools/probe/velmora-probe
# The physical path: $TMPDIR ends in "/" and lies under /var, a link to /private/var, while
# LaunchServices starts the app by its real path, which pgrep must match.
OUT=$(cd "$(mktemp -d "${TMPDIR:-/tmp}/velmora-smoke.XXXXXX")" && pwd -P)
STAGE=$OUT/stage
APP="$STAGE/Velmora Agent.app"
EXE="$APP/Contents/MacOS/Velmora Agent"
BUILD_EXE="$BUILD/src/app/Velmora Agent.app/Contents/MacOS/Velmora Agent"

fail() {
  echo "smoke: $*" >&2
  exit 1
}

# run_probe NAME OK_STATUS...: runs one probe command, shows its output, checks its exit status.
run_probe() {
  local name=$1 status=0 ok
  shift
  "$PROBE" "$name" >"$OUT/$name.txt" 2>&1 || status=$?
  echo "== velmora-probe $name: exit $status =="
  head -n 40 "$OUT/$name.txt"
  for ok in "$@"; do
    [[ $status == "$ok" ]] && return 0
  done
  fail "velmora-probe $name exited $status"
}

check_probes() {
  run_probe windows 0
  head -n 1 "$OUT/windows.txt" | grep -q '^\[' || fail "windows: no JSON array"
  run_probe processes 0
  # Its own process is always readable, so the list must name the probe itself.
  grep -q velmora-probe "$OUT/processes.txt" || fail "processes: the probe's own process is missing"
  run_probe tools 0
  # A runner may or may not be a virtual machine: 0 (guest) and 1 (none) are both answers.
  run_probe guest 0 1
  grep -q '^detected: ' "$OUT/guest.txt" || fail "guest: no verdict"
  run_probe permission 0 1
  # On a Mac the system answers ("granted/missing (from the system)"); the window-list guess
  # ("probably ...") only where it cannot.
  grep -Eq "^screen recording: (granted|missing|probably)" "$OUT/permission.txt" ||
    fail "permission: no verdict"
}

check_bundle() {
  cmake --install "$BUILD" --prefix "$STAGE"
  local plist="$APP/Contents/Info.plist" key
  plutil -lint "$plist"
  for key in CFBundleIdentifier CFBundleShortVersionString CFBundleVersion CFBundleExecutable \
    CFBundleIconFile LSMinimumSystemVersion NSHighResolutionCapable \
    NSScreenCaptureUsageDescription NSLocalNetworkUsageDescription; do
    echo "$key = $(/usr/libexec/PlistBuddy -c "Print :$key" "$plist")"
  done
  [[ -f "$APP/Contents/Resources/velmora_logo.icns" ]] || fail "icon missing from Resources"
  codesign --verify --deep --strict --verbose=2 "$APP"
  codesign --display --verbose=2 "$APP" 2>&1 | grep -E '^(Identifier|Signature|TeamIdentifier)='
  # Everything the bundle loads must be inside it or part of the system.
  local leaks
  leaks=$(find "$APP" -type f \( -name '*.dylib' -o -perm -u+x \) -print0 |
    xargs -0 otool -L 2>/dev/null | grep -E "^[[:space:]]+(/opt/homebrew|/usr/local|$PWD)" || true)
  [[ -z $leaks ]] || fail "bundle loads libraries from outside itself:"$'\n'"$leaks"
  # Nor may an rpath lead there: a library that a later macOS or Qt loads through @rpath would
  # then come from the build machine's Homebrew (otool -l: "cmd LC_RPATH", "cmdsize", "path P").
  local rpaths
  rpaths=$(find "$APP" -type f \( -name '*.dylib' -o -perm -u+x \) -print0 |
    xargs -0 otool -l 2>/dev/null | awk '/cmd LC_RPATH/ { getline; getline; print $2 }' |
    grep -E "^(/opt/homebrew|/usr/local|$PWD)" || true)
  [[ -z $rpaths ]] || fail "bundle has rpaths outside itself:"$'\n'"$rpaths"
  lipo -archs "$EXE"
}

# stop_app PID LOG: the app must still run, then end promptly on SIGTERM.
stop_app() {
  local pid=$1 log=$2 i status=0
  kill -0 "$pid" 2>/dev/null || { cat "$log"; fail "the app exited on its own"; }
  kill -TERM "$pid"
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "the app ignored SIGTERM for 10 s"
  fi
  wait "$pid" 2>/dev/null || status=$?
  echo "app stopped (status $status, $i polls)"
  # "Icon load failed" would mean the bundle's icon or Qt's icns plug-in is missing.
  if grep -q "Icon load failed" "$log"; then
    cat "$log"
    fail "the window icon did not load"
  fi
}

launch_offscreen() {
  local log=$OUT/app-offscreen.log
  QT_QPA_PLATFORM=offscreen "$BUILD_EXE" >"$log" 2>&1 &
  local pid=$!
  sleep 5
  stop_app "$pid" "$log"
}

# Through LaunchServices, as a double-click would: proves Info.plist names a runnable executable
# and that the deployed Cocoa plug-in loads. `open` returns at once, so the pid is looked up.
launch_native() {
  local log=$OUT/app-native.log pid="" i
  open -n -g --stdout "$log" --stderr "$log" "$APP"
  for i in $(seq 1 50); do
    pid=$(pgrep -f -n "^$EXE" || true)
    [[ -n $pid ]] && break
    sleep 0.2
  done
  [[ -n $pid ]] || fail "LaunchServices did not start the app"
  sleep 5
  stop_app "$pid" "$log"
}

check_probes
check_bundle
launch_offscreen
launch_native
echo "smoke: all checks passed"
