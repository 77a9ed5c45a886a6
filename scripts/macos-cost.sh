#!/usr/bin/env bash
# What the agent costs on this Mac, for the CI log: the guest probe's `ioreg -l` (output size, wall
# time, the command's own CPU from the children's rusage), the whole guest probe and the probe's
# CPU per session (each command until it has answered once), one process
# listing and a session's first pass of the tool signatures with the real code-signature reader
# (bench/guest_cost_bench), the media step's Core Audio and Core Media I/O reads
# (bench/media_step_bench), then the agent's own CPU and resident memory through a
# two-minute session against velmora-devserver (bench/resource.sh). Run after scripts/test.sh.
#   scripts/macos-cost.sh [BUILD_DIR]     (default build/ci-normal)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/ci-normal}

echo "== $(sw_vers -productName 2>/dev/null || uname -s) $(sw_vers -productVersion 2>/dev/null || true)," \
  "$(uname -m), $(sysctl -n hw.ncpu 2>/dev/null || nproc) cores =="
echo "== guest probe (per pass and per session: session_child_cpu_s), process listing, first pass of code-signature reads =="
"$BUILD/bench/guest_cost_bench"
echo "== a session's environment loop with the probe's commands at their public costs =="
"$BUILD/bench/guest_session_bench"
echo "== the media step: audio devices, audio input processes, cameras (property reads) =="
"$BUILD/bench/media_step_bench"

echo "== the agent through a two-minute session =="
args=(--minutes 2 --interval 10)
# AirPlay Receiver listens on port 5000 on macOS 12 and later, where the development build's own
# server entry points; then the agent delivers to a devserver on another port only.
if nc -z 127.0.0.1 5000 2>/dev/null; then
  echo "port 5000 is taken (AirPlay Receiver?): delivering to the devserver on port 5050 only"
  args+=(--direct --port 5050)
fi
status=0
bench/resource.sh "${args[@]}" || status=$?
# Status 1 is a goal missed (the summary says which): a figure to read here, not a broken run.
if [ "$status" -gt 1 ]; then
  exit "$status"
fi
