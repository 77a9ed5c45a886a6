#!/usr/bin/env bash
# Builds the agent and runs it against the local development server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
JOBS=$(nproc 2>/dev/null || sysctl -n hw.ncpu)
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
cmake -S . -B build/dev "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF \
  -DVELMORA_BUILD_BENCH=OFF
cmake --build build/dev -j "$JOBS"
exec build/dev/tools/probe/velmora-probe "$@"
