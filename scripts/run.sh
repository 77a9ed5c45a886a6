#!/usr/bin/env bash
# Builds the agent and runs it against the local development server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/platform-env.sh
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
# ${a[@]+...}: macOS's bash 3.2 calls an empty array unbound under set -u.
cmake -S . -B build/dev ${GEN[@]+"${GEN[@]}"} ${PLATFORM_CMAKE_ARGS[@]+"${PLATFORM_CMAKE_ARGS[@]}"} \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build build/dev -j "$JOBS"
exec build/dev/tools/probe/velmora-probe "$@"
