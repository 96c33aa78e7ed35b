#!/usr/bin/env bash
# Installs what the build needs, builds everything (Linux and Windows) without link-time
# optimisation, and runs every test: the Linux suite through CTest, the host editor test against a
# debug build of the plug-in, the fuzz targets, the editor lifetime tests under AddressSanitizer,
# then the Windows suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORLINE_LTO=OFF
cmake --build build/test
# The editor tests (label "ui") drive real windows with timed input, so they run on their own after
# the rest, with no parallel load to delay their events. -noreset: the X server keeps its
# window-manager atoms when the last client leaves between two editor test programs.
(cd build/test && xvfb-run -a -s "-screen 0 2600x1700x24 -noreset" ctest --output-on-failure -j"$(nproc)" -LE ui)
(cd build/test && xvfb-run -a -s "-screen 0 2600x1700x24 -noreset" ctest --output-on-failure -L ui)
# The plug-in in a debug build, with JUCE's assertions and leak counters on, in its own folder and
# only what the host editor test needs: any assertion or leak report while a host opens and closes
# the editor (or unloads the plug-in) fails it.
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVORLINE_LTO=OFF -DTAVORLINE_BENCHMARKS=OFF
cmake --build build/debug --target tavorline_host_editor_test
(cd build/debug && xvfb-run -a -s "-screen 0 2600x1700x24 -noreset" ctest --output-on-failure -R '^host_vst3_editor$')
# Every parser of outside text under libFuzzer, about a minute per target.
bash scripts/fuzz.sh 60
# The editor lifetime tests again under AddressSanitizer, built in the fuzz targets' folder (whose
# sanitized JUCE and product code the line above has just built), so that a use after free fails.
bash scripts/lifetime-asan.sh
if [ -f scripts/build-windows.sh ]; then
  bash scripts/install-windows-deps.sh
  bash scripts/build-windows.sh
  bash scripts/test-windows.sh
fi
