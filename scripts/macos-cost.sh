#!/usr/bin/env bash
# What the agent costs on this Mac, for the CI log: the guest probe's `ioreg -l` (output size, wall
# time, the command's own CPU from the children's rusage), the whole guest probe and one process
# listing (bench/guest_cost_bench), then the agent's own CPU and resident memory through a
# two-minute session against velmora-devserver (bench/resource.sh). Run after scripts/test.sh.
#   scripts/macos-cost.sh [BUILD_DIR]     (default build/ci-normal)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/ci-normal}

echo "== $(sw_vers -productName 2>/dev/null || uname -s) $(sw_vers -productVersion 2>/dev/null || true)," \
  "$(uname -m), $(sysctl -n hw.ncpu 2>/dev/null || nproc) cores =="
echo "== guest probe and process listing =="
"$BUILD/bench/guest_cost_bench"

echo "== the agent through a two-minute session =="
status=0
bench/resource.sh --minutes 2 --interval 10 || status=$?
# Status 1 is a goal missed (the summary says which): a figure to read here, not a broken run.
if [ "$status" -gt 1 ]; then
  exit "$status"
fi
