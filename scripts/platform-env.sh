# Sourced by scripts/test.sh and scripts/run.sh: what differs between Debian and macOS when they
# configure, build and test. Sets JOBS, PLATFORM_CMAKE_ARGS (an array), DEV_CMAKE_ARGS (an array)
# and ASAN_DETECT_LEAKS. JOBS given by the caller is kept.
# shellcheck shell=bash disable=SC2034

JOBS=${JOBS:-$(nproc 2>/dev/null || sysctl -n hw.ncpu)}
PLATFORM_CMAKE_ARGS=()
ASAN_DETECT_LEAKS=1

# The development configuration, on every platform: server entry 4 is the local development server
# (velmora-devserver), and a Release build of it (the resource bench's) may say so without the
# configure-time warning meant for builds given to candidates. The extension events are on (the
# development server accepts them; the loops' tests set the runtime flag both ways).
DEV_CMAKE_ARGS=(
  "-DVELMORA_SERVER_4=http://127.0.0.1:5000/"
  "-DVELMORA_ALLOW_DEV_SERVERS=ON"
  "-DVELMORA_EXTENSION_EVENTS=ON"
)

if [[ "$(uname -s)" == "Darwin" ]]; then
  # openssl@3 is keg-only, so CMake would not find it on its own (the SDK has no OpenSSL headers).
  # libcurl and SQLite come from the SDK: they are universal and trust the system's certificates.
  PLATFORM_CMAKE_ARGS=(
    "-DCMAKE_PREFIX_PATH=$(brew --prefix qt);$(brew --prefix openssl@3);$(brew --prefix)"
    "-DOPENSSL_ROOT_DIR=$(brew --prefix openssl@3)"
    # Homebrew's Qt comes in several kegs that reach each other through rpaths; macdeployqt
    # resolves those through the common lib folder.
    "-DVELMORA_MACDEPLOYQT_ARGS=-libpath=$(brew --prefix)/lib"
  )
  # Apple's clang ships AddressSanitizer without LeakSanitizer: detect_leaks=1 aborts every test.
  ASAN_DETECT_LEAKS=0
fi
