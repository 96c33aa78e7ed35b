#!/usr/bin/env bash
# Runs the Windows test programs from build/windows under Wine, headless under Xvfb, in a
# fresh Wine prefix: the DSP tests, the plug-in tests, the editor tests, the host test loading the
# Windows Tavorline.vst3 from its inner module path, and the update service and update panel tests
# against a local HTTPS server (as root: see tests/update/https/run-https-tests.sh); then starts
# Tavorline.exe and checks that its window comes up. Fails when any of them fails.
# Run scripts/build-windows.sh first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TAVORLINE_WINDOWS_BUILD:-$ROOT/build/windows}"
PER_PROGRAM_TIMEOUT="${TAVORLINE_WINE_TIMEOUT:-1200}"

MODULE="$BUILD/Tavorline_artefacts/Release/VST3/Tavorline.vst3/Contents/x86_64-win/Tavorline.vst3"
HOST="$BUILD/tests/host/tavorline_host_test_artefacts/Release/tavorline_host_test.exe"
STANDALONE="$BUILD/Tavorline_artefacts/Release/Standalone/Tavorline.exe"
for f in "$BUILD/tests/tavorline_dsp_tests.exe" "$BUILD/tests/tavorline_tests.exe" \
         "$BUILD/tests/tavorline_service_tests.exe" "$BUILD/tests/tavorline_ui_tests.exe" \
         "$BUILD/tests/tavorline_start_marker.exe" "$HOST" "$MODULE" "$STANDALONE"; do
  [ -f "$f" ] || { echo "test-windows: missing $f (run scripts/build-windows.sh)" >&2; exit 1; }
done
for tool in wine wineboot wineserver winepath xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing (run scripts/install-windows-deps.sh)" >&2; exit 1; }
done

export WINEPREFIX="$ROOT/build/windows-wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: nothing here uses .NET or an embedded browser.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Wine links the prefix's Documents, Desktop and other shell folders to the Unix home: give
# it a throwaway one, so the tests never see or touch the real user's files.
export HOME="$ROOT/build/windows-winehome"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR XDG_DESKTOP_DIR XDG_DOWNLOAD_DIR

if [ "${1:-}" != "--inside-xvfb" ]; then
  # A new prefix each run, so no state of an earlier run (registry, user folders) leaks in.
  rm -rf "$WINEPREFIX" "$HOME"
  mkdir -p "$WINEPREFIX" "$HOME"
  # xvfb-run is a sh script, which drops exported bash functions: run this script again inside.
  # As large as the Linux suite's display: editors at 200 % must fit on it, or their menus
  # open off screen.
  if xvfb-run -a -s "-screen 0 2600x1700x24" "$0" --inside-xvfb; then
    echo "test-windows: all Windows tests passed"
  else
    echo "test-windows: Windows tests FAILED" >&2
    exit 1
  fi
  exit 0
fi

cleanup() { wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

wineboot --init >/dev/null 2>&1
wineserver -w

failed=0
# Runs one step (a command line) and records a failure without stopping the others.
step() {
  local name="$1"; shift
  echo "=== $name"
  local status=0
  timeout "$PER_PROGRAM_TIMEOUT" "$@" || status=$?
  if [ $status -eq 0 ]; then
    echo "=== $name: passed"
  else
    echo "=== $name: FAILED (exit status $status)" >&2
    failed=1
  fi
}
run() { local name="$1"; shift; step "$name" wine "$@"; }
# The HTTPS steps start their own Wine inside a private mount namespace, so this one must be idle.
https_step() {
  local name="$1"; shift
  wineserver -w
  step "$name" bash "$ROOT/tests/update/https/run-https-tests.sh" --wine \
    --installer "$BUILD/tests/tavorline_start_marker.exe" "$@"
  wineserver -k >/dev/null 2>&1 || true
}
run "DSP tests" "$BUILD/tests/tavorline_dsp_tests.exe"
run "plug-in tests" "$BUILD/tests/tavorline_tests.exe"
run "editor tests" "$BUILD/tests/tavorline_ui_tests.exe"
run "host test" "$HOST" "$(winepath -w "$MODULE")"

# The update service against a local HTTPS server whose test authority Wine's crypt32 trusts
# inside a private mount namespace; the feeds are signed on this side before Wine starts, and
# the offered installer is the start-marker program, downloaded, verified and started.
https_step "update service tests (HTTPS)" "$BUILD/tests/tavorline_service_tests.exe"

# The update panel in a real window: a download from the same server, then "Install now"
# starting the downloaded test installer, which writes its marker file.
https_step "update panel tests (HTTPS)" "$BUILD/tests/tavorline_ui_tests.exe" \
  "--gtest_filter=UpdateDownloadTest.*:DownloadProgressText.*:ReleaseDate.*:InstallerHostName.*"

# The standalone program: it must start, open its window and keep running.
echo "=== standalone"
wine "$STANDALONE" >"$BUILD/standalone-wine.log" 2>&1 &
app=$!
shown=0
for _ in $(seq 1 60); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tavorline"'; then shown=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
sleep 2
if [ $shown -eq 1 ] && kill -0 "$app" 2>/dev/null; then
  echo "=== standalone: passed (window shown, still running)"
else
  echo "=== standalone: FAILED (window shown: $shown; see $BUILD/standalone-wine.log)" >&2
  failed=1
fi
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
exit $failed
