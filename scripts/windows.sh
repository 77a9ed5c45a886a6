#!/usr/bin/env bash
# Builds the agent's core for 64-bit Windows with mingw-w64 and runs its tests under Wine.
#   scripts/windows.sh [BUILD_DIR]      default: build/windows
# Installs what it needs first (apt packages; Debian's curl source through a deb-src entry for the
# archive this machine already uses). libcurl (Schannel, HTTP only, static) and GoogleTest are
# built once per build folder, into BUILD_DIR/deps, and reused while their version is the same.
# Set WINDOWS_SKIP_TESTS=1 to configure and build only. VELMORA_PROBE and VELMORA_DEVSERVER, the
# paths of a Linux build's velmora-probe and velmora-devserver, add the tests against them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/platform-env.sh

BUILD_DIR=${1:-build/windows}
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
DEPS=$BUILD_DIR/deps
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
start=$SECONDS

WINDOWS_APT_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 dpkg-dev googletest nlohmann-json3-dev cmake ninja-build
  # The window's tests (a virtual display, typing), the installer and its signature.
  xvfb xauth xdotool iproute2 nsis osslsigncode openssl python3
)
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

apt_install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "windows: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# A deb-src entry for each archive the machine's deb822 sources name, so that apt-get source takes
# curl from the same archive (and so the same version) as the machine's own packages.
ensure_deb_src() {
  local known
  known=$(apt-cache showsrc curl 2>/dev/null || true)
  [[ $known == *"Version:"* ]] && return
  local list=/etc/apt/sources.list.d/velmora-deb-src.sources
  echo "windows: adding source entries ($list)"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $f != "$list" ]] || continue
    grep -q '^Types:.*\bdeb\b' "$f" || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f"
    echo
  done | $SUDO tee "$list.tmp" >/dev/null
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list | $SUDO tee "${list%.sources}.list" >/dev/null
  fi
  $SUDO mv "$list.tmp" "$list"
  $SUDO apt-get update -qq
}

# libcurl from Debian's curl source package, the version the package lists give for the machine's
# own libcurl: Schannel, HTTP and HTTPS only, static, and no CA bundle path of the build host.
build_curl() {
  local version stamp=$DEPS/curl.stamp
  version=$(apt-cache policy libcurl4-openssl-dev | awk '/Candidate:/ {print $2}')
  if [[ -f $stamp && $(cat "$stamp") == "$version" && -f $DEPS/lib/libcurl.a ]]; then
    echo "windows: libcurl $version (built before)"
    return
  fi
  echo "windows: building libcurl $version for Windows"
  local src=$DEPS/src
  rm -rf "$src" "$DEPS/curl-build"
  mkdir -p "$src"
  (cd "$src" && apt-get source -qq "curl=$version" >/dev/null 2>&1) ||
    (cd "$src" && apt-get source "curl=$version")
  local tree
  tree=$(find "$src" -maxdepth 1 -type d -name 'curl-*' | head -n 1)
  cmake -S "$tree" -B "$DEPS/curl-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    ${LAUNCHER[@]+"${LAUNCHER[@]}"} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DENABLE_UNIX_SOCKETS=OFF >/dev/null
  cmake --build "$DEPS/curl-build" -j "$JOBS" --target install >/dev/null
  rm -rf "$src" "$DEPS/curl-build"
  echo "$version" >"$stamp"
}

# GoogleTest from Debian's source package, built with the same toolchain.
build_gtest() {
  local version stamp=$DEPS/gtest.stamp
  version=$(dpkg-query -W -f='${Version}' googletest)
  if [[ -f $stamp && $(cat "$stamp") == "$version" && -f $DEPS/lib/libgtest.a ]]; then
    echo "windows: GoogleTest $version (built before)"
    return
  fi
  echo "windows: building GoogleTest $version for Windows"
  rm -rf "$DEPS/gtest-build"
  cmake -S /usr/src/googletest -B "$DEPS/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    ${LAUNCHER[@]+"${LAUNCHER[@]}"} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$DEPS/gtest-build" -j "$JOBS" --target install >/dev/null
  rm -rf "$DEPS/gtest-build"
  echo "$version" >"$stamp"
}

# nlohmann/json's headers and CMake package in a folder of their own: including them from /usr/include
# would put the build host's glibc headers on the Windows include path.
copy_json() {
  local dest=$DEPS/json
  [[ -f $dest/include/nlohmann/json.hpp && -f $dest/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ]] && return
  rm -rf "$dest"
  mkdir -p "$dest/include" "$dest/share/cmake"
  cp -r /usr/include/nlohmann "$dest/include/"
  cp -r /usr/share/cmake/nlohmann_json "$dest/share/cmake/"
}

apt_install_missing "${WINDOWS_APT_PACKAGES[@]}"
ensure_deb_src
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
mkdir -p "$DEPS"
build_curl
build_gtest
copy_json
echo "windows: dependencies ready ($((SECONDS - start)) s)"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" ${LAUNCHER[@]+"${LAUNCHER[@]}"} \
  "-DVELMORA_WINDOWS_DEPS=$DEPS;$DEPS/json" "-DCMAKE_PREFIX_PATH=$DEPS;$DEPS/json" \
  -DCMAKE_BUILD_TYPE=Release "${DEV_CMAKE_ARGS[@]}" -DVELMORA_WERROR=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
echo "windows: built ($((SECONDS - start)) s)"

if [[ ${WINDOWS_SKIP_TESTS:-0} == 1 ]]; then
  exit 0
fi

# Wine: one private prefix for this run and one wineserver kept up across the test programs
# (-p: it does not end between two of them), ended and removed at the end however the run ends.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# And one virtual display (Xvfb): the prefix's desktop belongs to the display of the first
# program started in it, so every program of the run, the window's tests among them, uses this
# one (tests/win32/with_display.sh takes it from VELMORA_TEST_DISPLAY).
DISPLAY_FILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$DISPLAY_FILE" 2>/dev/null &
XVFB_PID=$!
end_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  kill "$XVFB_PID" 2>/dev/null || true
  rm -f "$DISPLAY_FILE"
}
trap end_wine EXIT
for _ in $(seq 1 100); do [[ -s "$DISPLAY_FILE" ]] && break; sleep 0.05; done
[[ -s "$DISPLAY_FILE" ]] || { echo "windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$DISPLAY_FILE")"
export VELMORA_TEST_DISPLAY=$DISPLAY
wineserver -p
wineboot -i >/dev/null 2>&1 || true
echo "windows: Wine prefix ready ($((SECONDS - start)) s)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
echo "windows: tests passed ($((SECONDS - start)) s)"
# velmora-probe.exe against the Linux build's probe (byte output) and development server (send over
# HTTP and HTTPS), when they are given (VELMORA_PROBE, VELMORA_DEVSERVER); it says so when skipped.
tests/win32/probe_native_test.sh "$BUILD_DIR/tools/probe/velmora-probe.exe" "${VELMORA_PROBE:-}" \
  "${VELMORA_DEVSERVER:-}"
echo "windows: the probe against the Linux programs done ($((SECONDS - start)) s)"
# The agent's real window against a development server of the build host, when one is given
# (VELMORA_DEVSERVER: the path of a Linux build's velmora-devserver): closed with Alt+F4, and
# ended by the end of the user's session.
if [[ -n ${VELMORA_DEVSERVER:-} ]]; then
  tests/win32/live_window_test.sh "$BUILD_DIR/src/app/velmora-agent.exe" "$VELMORA_DEVSERVER"
  echo "windows: the live window test passed ($((SECONDS - start)) s)"
fi
