#!/usr/bin/env bash
# The editor lifetime tests (tests/ui/EditorLifetimeTest.cpp: editors side by side, closed and
# reopened, closed with a menu or a message box open) under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer. The program is built in the fuzz targets' folder build/fuzz, where
# JUCE and the product are compiled with the sanitizers already, and runs under Xvfb. Fails on a
# failed test, a use after free or any other memory fault, a leak or undefined behaviour.
#   bash scripts/lifetime-asan.sh [GoogleTest options]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/sanitized-build.sh" tavorline_ui_asan_tests

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
xvfb-run -a -s "-screen 0 2600x1700x24 -noreset" "$ROOT/build/fuzz/tavorline_ui_asan_tests" "$@"
