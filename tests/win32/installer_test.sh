#!/usr/bin/env bash
# The Windows installer, end to end under Wine: built from a Windows build's agent and signed with
# a throw-away certificate, both signatures verify; a silent install puts the agent, the
# Start-menu entry and the uninstall entry in place, per user; a silent uninstall removes them
# all; an unsigned agent is refused unless it is a test build.
#   tests/win32/installer_test.sh BUILD_DIR
# Uses $WINEPREFIX when set (the Windows tests' prefix), else a prefix of its own.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
OWN_PREFIX=0
if [[ -z "${WINEPREFIX:-}" ]]; then
  export WINEPREFIX="$WORK/prefix"
  OWN_PREFIX=1
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  ((OWN_PREFIX)) && wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "installer_test: FAILED: $*" >&2; exit 1; }

# A throw-away code-signing certificate, valid for a day.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Velmora Throw-away Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null

# Unsigned and not a test build: refused, and no installer is made.
mkdir "$WORK/unsigned"
cp "$BUILD/velmora-agent.exe" "$WORK/unsigned/"
if "$ROOT/scripts/windows-installer.sh" "$WORK/unsigned" 2>"$WORK/refusal.txt"; then
  fail "an unsigned agent became an installer"
fi
grep -q "refused" "$WORK/refusal.txt" || fail "no refusal message: $(cat "$WORK/refusal.txt")"
compgen -G "$WORK/unsigned/velmora-agent-setup-*" >/dev/null && fail "a refused run left an installer"

SETUP="$WORK/velmora-agent-setup-test.exe"
"$ROOT/scripts/windows-installer.sh" --test-build --cert "$WORK/cert.pem" --key "$WORK/key.pem" \
  --out "$SETUP" "$BUILD" >/dev/null
osslsigncode verify -CAfile "$WORK/cert.pem" -in "$SETUP" >"$WORK/verify.txt" 2>&1 ||
  fail "the installer's signature does not verify: $(tail -3 "$WORK/verify.txt")"

[[ -d "$WINEPREFIX" ]] || wineboot -i >/dev/null 2>&1
DRIVE_C="$WINEPREFIX/drive_c"
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraAgent'
MACHINE_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraAgent'
has_key() { wine reg query "$1" >/dev/null 2>&1; }
# The installer runs to its end before wine returns; the registry is asked through Wine, since
# its files on disk are written only when the prefix's wineserver ends.
wine "$(winepath -w "$SETUP")" /S
USER_DIR=$(find "$DRIVE_C/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
APP="$USER_DIR/AppData/Local/Programs/Velmora Agent"
LINK="$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Velmora Agent.lnk"
[[ -f "$APP/velmora-agent.exe" ]] || fail "no agent in $APP"
[[ -f "$APP/Uninstall.exe" ]] || fail "no uninstaller in $APP"
[[ -f "$LINK" ]] || fail "no Start-menu entry"
has_key "$KEY" || fail "no uninstall entry"
# Per user: nothing under the machine's Program Files or in its registry.
has_key "$MACHINE_KEY" && fail "an entry in the machine's registry"
[[ -e "$DRIVE_C/Program Files/Velmora Agent" ]] && fail "installed for the whole machine"
osslsigncode verify -CAfile "$WORK/cert.pem" -in "$APP/velmora-agent.exe" >"$WORK/verify.txt" 2>&1 ||
  fail "the installed agent's signature does not verify"
osslsigncode verify -CAfile "$WORK/cert.pem" -in "$APP/Uninstall.exe" >"$WORK/verify.txt" 2>&1 ||
  fail "the uninstaller's signature does not verify"

# The uninstaller hands over to a copy of itself in the temporary folder and returns at once.
wine "$(winepath -w "$APP/Uninstall.exe")" /S
for _ in $(seq 1 100); do
  [[ -e "$APP" ]] || has_key "$KEY" || break
  sleep 0.3
done
[[ -e "$APP" ]] && fail "the uninstall left $APP: $(ls -A "$APP")"
[[ -e "$LINK" ]] && fail "the uninstall left the Start-menu entry"
has_key "$KEY" && fail "the uninstall left its registry entry"
echo "installer_test: signed, verified, installed and uninstalled per user"
