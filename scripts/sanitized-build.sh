#!/usr/bin/env bash
# Configures the sanitized build folder build/fuzz (clang; AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage on all code, JUCE included) and builds the given targets in it. Shared by
# scripts/fuzz.sh (the fuzz targets) and scripts/lifetime-asan.sh (the editor lifetime tests), so
# both configure the folder the same way and reuse each other's objects.
#   bash scripts/sanitized-build.sh <target>...
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/fuzz"
JOBS="${TAVORLINE_JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORLINE_LTO=OFF \
  -DTAVORLINE_FUZZ=ON -DTAVORLINE_TESTS=OFF -DTAVORLINE_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target "$@"
