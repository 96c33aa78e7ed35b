#!/usr/bin/env bash
# Lets a host we did not write index the bundle: Ardour's headless VST3 scanner.
set -euo pipefail
bundle="$1"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$bundle" "$work/Tavorline.vst3"
HOME="$work" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
  timeout 120 "$scanner" -f "$work/Tavorline.vst3" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
info=$(find "$work" -name '*.v3i' -print -quit)
[ -n "$info" ] || { echo "scanner wrote no index"; cat "$work/scan.log"; exit 1; }
status=0
for want in 'name="Tavorline"' 'vendor="Brevikor"' 'category="Fx|Dynamics|EQ"' 'version="0.1.1"' \
            'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
  grep -qF "$want" "$info" || { echo "missing $want"; status=1; }
done
[ $status -eq 0 ] || cat "$info"
exit $status
