#!/usr/bin/env bash
# Runs the whole test suite three times: a normal build (Release, as users build it),
# AddressSanitizer+UBSan, and the threaded tests under ThreadSanitizer; clang-tidy over src/ and
# tools/ after the normal build (scripts/tidy.sh); then each fuzz target for a short bound
# (scripts/fuzz.sh). Before the normal build, on Linux, every file a macOS build compiles is
# compiled for macOS, syntax only (scripts/macos-syntax.sh); after clang-tidy, on Linux, the core
# is cross-built for Windows and its tests run under Wine (scripts/windows.sh). Every build treats
# warnings as errors.
# Installs what it needs first. Fails on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/platform-env.sh

GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

configure() {
  local dir=$1; shift
  # ${a[@]+...}: macOS's bash 3.2 calls an empty array unbound under set -u.
  cmake -S . -B "$dir" ${GEN[@]+"${GEN[@]}"} ${LAUNCHER[@]+"${LAUNCHER[@]}"} \
    ${PLATFORM_CMAKE_ARGS[@]+"${PLATFORM_CMAKE_ARGS[@]}"} "${DEV_CMAKE_ARGS[@]}" \
    -DVELMORA_WERROR=ON "$@"
}

configure_and_build() {
  configure "$@"
  cmake --build "$1" -j "$JOBS"
}

run_ctest() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
}

echo "== workflow lint =="
scripts/lint-workflows.sh

# The normal build is the Release configuration that users build (-O3, where GCC's optimiser warns
# most), plus debug information, which changes neither the code nor the warnings.
NORMAL=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g)

echo "== macOS-target compile (syntax only) =="
configure build/ci-normal "${NORMAL[@]}"
JOBS=$JOBS scripts/macos-syntax.sh build/ci-normal

echo "== normal build =="
configure_and_build build/ci-normal "${NORMAL[@]}"
run_ctest build/ci-normal

echo "== clang-tidy =="
scripts/tidy.sh build/ci-normal

if [[ "$(uname -s)" == "Linux" ]]; then
  echo "== Windows build, tests under Wine =="
  JOBS=$JOBS VELMORA_DEVSERVER=$PWD/build/ci-normal/tools/devserver/velmora-devserver \
    VELMORA_PROBE=$PWD/build/ci-normal/tools/probe/velmora-probe \
    scripts/windows.sh build/ci-windows
fi

echo "== AddressSanitizer + UBSan =="
configure_and_build build/ci-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=address \
  -DVELMORA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=$ASAN_DETECT_LEAKS:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  run_ctest build/ci-asan

echo "== ThreadSanitizer (threaded tests) =="
configure_and_build build/ci-tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=thread \
  -DVELMORA_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
  run_ctest build/ci-tsan -L threaded

echo "== fuzzing, each target for a short bound =="
FUZZ_SECONDS=${FUZZ_SECONDS:-20} scripts/fuzz.sh

echo "== all test passes green =="
