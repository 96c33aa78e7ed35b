#!/usr/bin/env bash
# Installs what the build needs, builds everything (Linux and Windows) without link-time
# optimisation, and runs every test: the Linux suite through CTest, then the Windows suite
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORLINE_LTO=OFF
cmake --build build/test
(cd build/test && xvfb-run -a -s "-screen 0 2600x1700x24" ctest --output-on-failure -j"$(nproc)")
if [ -f scripts/build-windows.sh ]; then
  bash scripts/install-windows-deps.sh
  bash scripts/build-windows.sh
  bash scripts/test-windows.sh
fi
