#!/usr/bin/env bash
# Installs what the build needs, builds the Release deliverables, installs the VST3 bundle to
# ~/.vst3 and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORLINE_LTO=ON \
      -DTAVORLINE_TESTS=OFF -DTAVORLINE_BENCHMARKS=OFF
cmake --build build/release --target Tavorline_VST3 Tavorline_Standalone
bundle="build/release/Tavorline_artefacts/Release/VST3/Tavorline.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tavorline.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "VST3 bundle: $(pwd)/$bundle (installed to $HOME/.vst3/Tavorline.vst3)"
exec build/release/Tavorline_artefacts/Release/Standalone/Tavorline "$@"
