#!/usr/bin/env bash
# Builds the Windows installer (NSIS) from a Windows build's velmora-agent.exe, signing the agent
# and the installer with Authenticode (osslsigncode) on the way.
#   scripts/windows-installer.sh [options] [BUILD_DIR]      BUILD_DIR default: build/windows
#     (the agent is BUILD_DIR/src/app/velmora-agent.exe, or BUILD_DIR/velmora-agent.exe)
#     --cert FILE --key FILE     the code-signing certificate (PEM, with its chain) and its key
#     --pkcs12 FILE              ... or both in one PKCS#12 file
#     --pass-file FILE           the password of the key or PKCS#12 file, read from this file
#     --timestamp URL            an RFC 3161 timestamp server, so signatures outlive the
#                                certificate; no timestamp without it
#     --test-build               a test build: an unsigned agent is allowed, and the installer's
#                                name ends in "-test"
#     --out FILE                 where the installer goes (default:
#                                BUILD_DIR/velmora-agent-setup-VERSION[-test].exe)
# Only an agent signed with the deployment's code-signing certificate is fit to give candidates:
# without a signature anyone can hand out a changed agent under the same name. So without a
# certificate, and with an agent that carries no signature of its own, the script refuses unless
# --test-build says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/windows
CERT="" KEY="" PKCS12="" PASS_FILE="" TIMESTAMP="" TEST_BUILD=0 OUT=""
while (($#)); do
  case "$1" in
    --cert) CERT=$2; shift 2 ;;
    --key) KEY=$2; shift 2 ;;
    --pkcs12) PKCS12=$2; shift 2 ;;
    --pass-file) PASS_FILE=$2; shift 2 ;;
    --timestamp) TIMESTAMP=$2; shift 2 ;;
    --test-build) TEST_BUILD=1; shift ;;
    --out) OUT=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "windows-installer: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) BUILD=$1; shift ;;
  esac
done

for tool in makensis osslsigncode; do
  command -v "$tool" >/dev/null || {
    echo "windows-installer: $tool is missing (scripts/windows.sh installs it)" >&2; exit 1; }
done
AGENT="$BUILD/src/app/velmora-agent.exe"
[[ -f "$AGENT" ]] || AGENT="$BUILD/velmora-agent.exe"
[[ -f "$AGENT" ]] || { echo "windows-installer: $AGENT not found; build it first" >&2; exit 1; }
if [[ -n "$CERT" && -z "$KEY" ]] || [[ -z "$CERT" && -n "$KEY" ]]; then
  echo "windows-installer: --cert and --key go together" >&2; exit 2
fi
VERSION=$(sed -n 's/^project(VelmoraAgent VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SUFFIX=""
((TEST_BUILD)) && SUFFIX="-test"
OUT=${OUT:-$BUILD/velmora-agent-setup-$VERSION$SUFFIX.exe}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

SIGN_ARGS=()
if [[ -n "$PKCS12" ]]; then
  SIGN_ARGS=(-pkcs12 "$PKCS12")
elif [[ -n "$CERT" ]]; then
  SIGN_ARGS=(-certs "$CERT" -key "$KEY")
fi
[[ -n "$PASS_FILE" ]] && SIGN_ARGS+=(-readpass "$PASS_FILE")
[[ -n "$TIMESTAMP" ]] && SIGN_ARGS+=(-ts "$TIMESTAMP")

# sign IN OUT: an Authenticode signature (SHA-256) with the product's name.
sign() {
  osslsigncode sign "${SIGN_ARGS[@]}" -h sha256 -n "Velmora Agent" -in "$1" -out "$2" >/dev/null
}

if ((${#SIGN_ARGS[@]})); then
  sign "$AGENT" "$WORK/velmora-agent.exe"
elif osslsigncode extract-signature -in "$AGENT" -out "$WORK/signature.der" >/dev/null 2>&1; then
  cp "$AGENT" "$WORK/velmora-agent.exe"  # signed already, by whoever built it
elif ((TEST_BUILD)); then
  cp "$AGENT" "$WORK/velmora-agent.exe"
  echo "windows-installer: test build: the agent is not signed"
else
  cat >&2 <<'MSG'
windows-installer: refused: velmora-agent.exe carries no Authenticode signature and no certificate
was given. Only an agent signed with the deployment's code-signing certificate is fit to give
candidates. Sign it (--cert/--key or --pkcs12), or say that this is a test build (--test-build).
MSG
  exit 1
fi

# The uninstaller is signed in place while makensis builds (its !uninstfinalize).
NSIS_SIGN=()
if ((${#SIGN_ARGS[@]})); then
  {
    echo '#!/usr/bin/env bash'
    echo 'set -euo pipefail'
    printf 'osslsigncode sign'
    printf ' %q' "${SIGN_ARGS[@]}" -h sha256 -n "Velmora Agent"
    printf ' -in "$1" -out "$1.signed" >/dev/null\n'
    echo 'mv -f "$1.signed" "$1"'
  } >"$WORK/sign-in-place.sh"
  chmod 700 "$WORK/sign-in-place.sh"
  NSIS_SIGN=(-DSIGN_UNINSTALLER="$WORK/sign-in-place.sh")
fi
# Warnings are errors here, as in the builds.
makensis -V2 -WX -DAGENT_EXE="$WORK/velmora-agent.exe" -DOUT_FILE="$WORK/package.exe" \
  -DVERSION="$VERSION" ${NSIS_SIGN[@]+"${NSIS_SIGN[@]}"} src/app/win32/installer.nsi
if ((${#SIGN_ARGS[@]})); then
  sign "$WORK/package.exe" "$WORK/package-signed.exe"
  mv "$WORK/package-signed.exe" "$WORK/package.exe"
fi
mv -f "$WORK/package.exe" "$OUT"
echo "windows-installer: $OUT"
