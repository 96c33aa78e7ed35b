#!/usr/bin/env bash
# Cross-builds the Windows x64 deliverables with mingw-w64 into build/windows:
#   Tavorline.vst3 (bundle with Contents/x86_64-win/Tavorline.vst3) and Tavorline.exe,
# statically linked to the C++ runtime, plus the Windows test programs. No LTO.
# Run scripts/install-windows-deps.sh first. Safe to run again: builds incrementally.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TAVORLINE_WINDOWS_BUILD:-$ROOT/build/windows}"
PREFIX="$ROOT/build/windows-prefix"
JOBS="${TAVORLINE_JOBS:-4}"
JUCE_CMAKE_DIR="${JUCE_DIR:-/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5}"

TAVORLINE_WINDOWS_PREFIX="$PREFIX" "$ROOT/scripts/build-windows-libs.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DTAVORLINE_WINDOWS_PREFIX="$PREFIX" \
  -DJUCE_DIR="$JUCE_CMAKE_DIR" \
  -DTAVORLINE_LTO=OFF \
  -DTAVORLINE_TESTS=ON \
  -DTAVORLINE_BENCHMARKS=OFF

cmake --build "$BUILD" -j"$JOBS" --target \
  Tavorline_VST3 Tavorline_Standalone \
  tavorline_dsp_tests tavorline_tests tavorline_service_tests tavorline_ui_tests tavorline_start_marker tavorline_host_test

ART="$BUILD/Tavorline_artefacts/Release"
MODULE="$ART/VST3/Tavorline.vst3/Contents/x86_64-win/Tavorline.vst3"
EXE="$ART/Standalone/Tavorline.exe"
programs=("$MODULE" "$EXE"
          "$BUILD/tests/tavorline_dsp_tests.exe" "$BUILD/tests/tavorline_tests.exe"
          "$BUILD/tests/tavorline_service_tests.exe"
          "$BUILD/tests/tavorline_ui_tests.exe"
          "$BUILD/tests/tavorline_start_marker.exe")
host_exe="$(find "$BUILD/tests/host" -name '*.exe' -path '*artefacts*' | head -n 1)"
[ -n "$host_exe" ] && programs+=("$host_exe")

# Every deliverable and test program may import Windows' own DLLs only.
allowed='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|comctl32|shlwapi|uuid|version|winmm|wininet|ws2_32|wsock32|imm32|rpcrt4|dxgi|d2d1|dwrite|d3d11|dsound|setupapi|crypt32|bcrypt|msvcrt|opengl32|winspool\.drv|usp10|dwmapi|uxtheme|avrt|ksuser|mfplat|propsys|api-ms-win-.*)\.dll$'
status=0
for f in "${programs[@]}"; do
  if [ ! -f "$f" ]; then
    echo "build-windows: missing $f" >&2
    status=1
    continue
  fi
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "build-windows: $(basename "$f") needs the non-system DLL $dll" >&2
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
[ $status -eq 0 ] || exit 1

echo "build-windows: VST3 bundle  $ART/VST3/Tavorline.vst3"
echo "build-windows: standalone   $EXE"
