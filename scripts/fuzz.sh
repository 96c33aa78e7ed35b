#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz, apart from the main build, makes their seed corpora with the product's own code and
# the fixtures of tests/fixtures, and runs every target for the given number of seconds, all at
# the same time. Fails on any finding: a crash, a hang of over 5 s on one input, a leak, undefined
# behaviour or a broken promise; the input is kept in build/fuzz/findings.
#   bash scripts/fuzz.sh          # about a minute per target (CI)
#   bash scripts/fuzz.sh 600      # a longer run by hand
# A finding replays with: build/fuzz/tests/fuzz/tavorline_fuzz_<target> <input file>
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-60}"
BUILD="$ROOT/build/fuzz"
TARGETS=(state preset chain value feed service)

bash "$ROOT/scripts/sanitized-build.sh" tavorline_fuzz

# Fresh seeds each run (the feed's key is made anew); what the fuzzers add accumulates.
CORPUS="$BUILD/corpus"
SEEDS="$BUILD/seeds"
rm -rf "$SEEDS"
"$BUILD/tests/fuzz/tavorline_fuzz_seeds" "$ROOT/tests/fixtures" "$SEEDS"
mkdir -p "$BUILD/findings" "$BUILD/logs"

export TAVORLINE_FUZZ_FEED_KEY="$SEEDS/feed-key.txt"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

declare -A pids
for t in "${TARGETS[@]}"; do
  dict=()
  case "$t" in
    state|preset|chain|service) dict=(-dict="$ROOT/tests/fuzz/xml.dict") ;;
    feed) dict=(-dict="$ROOT/tests/fuzz/json.dict") ;;
  esac
  mkdir -p "$CORPUS/$t"
  "$BUILD/tests/fuzz/tavorline_fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t-" "${dict[@]}" \
    "$CORPUS/$t" "$SEEDS/$t" >"$BUILD/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

failed=0
for t in "${TARGETS[@]}"; do
  if wait "${pids[$t]}"; then
    echo "fuzz $t: $(grep -E '^stat::number_of_executed_units' "$BUILD/logs/$t.log" | awk '{print $2}') inputs, no findings"
  else
    echo "fuzz $t: FINDING (log: build/fuzz/logs/$t.log)" >&2
    grep -E "ERROR|BROKEN PROMISE|SUMMARY|Test unit written" "$BUILD/logs/$t.log" >&2 || tail -30 "$BUILD/logs/$t.log" >&2
    failed=1
  fi
done
exit $failed
