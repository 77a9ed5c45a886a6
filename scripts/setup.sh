#!/usr/bin/env bash
# Installs what the build, the tests and the development server need.
# Debian/Ubuntu: apt packages. macOS: Homebrew formulae.
set -euo pipefail

APT_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-tidy
  qt6-base-dev qt6-image-formats-plugins libgl-dev fonts-dejavu-core
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth python3-psutil chromium openssl procps
)
# libcurl and SQLite come from the macOS SDK (see docs/macos.md), so curl and sqlite are not here.
BREW_FORMULAE=(qt openssl@3 nlohmann-json cpp-httplib googletest google-benchmark)
# Build tools: installed only when missing, since CI images ship their own cmake outside Homebrew.
BREW_TOOLS=(cmake ninja ccache)

setup_macos() {
  command -v brew >/dev/null || { echo "setup: Homebrew is required on macOS" >&2; exit 1; }
  local missing=() f
  for f in "${BREW_FORMULAE[@]}"; do
    brew list --formula "$f" >/dev/null 2>&1 || missing+=("$f")
  done
  for f in "${BREW_TOOLS[@]}"; do
    command -v "$f" >/dev/null || missing+=("$f")
  done
  if ((${#missing[@]})); then
    echo "setup: brew install ${missing[*]}"
    brew install "${missing[@]}"
  fi
}

if [[ "$(uname -s)" == "Darwin" ]]; then
  setup_macos
  exit 0
fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
