#!/usr/bin/env bash
# Scans the built plug-in with Ardour's VST3 scanner. The scanner exits 0 even when it fails,
# so its output and the cache entry it writes are what count: the plug-in must be found, with
# no error, and with sixteen inputs. The asset library is installed in the scanner's own program
# folder, so that the plug-in builds its catalogues (and decodes their pictures) as it would for
# a user.
set -euo pipefail

module="$1"
scratch="$2"
assets="$3"
install_assets="$4"
bundle="$(dirname "$(dirname "$(dirname "$module")")")"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if [ ! -x "$scanner" ]; then
    echo "missing $scanner (Debian package ardour)" >&2
    exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch/cache"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_DATA_HOME="$scratch/data"
cmake -DASSET_LIBRARY="$assets" -P "$install_assets" > /dev/null

output="$(LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" "$bundle" 2>&1)"
echo "$output"

grep -q "Found Plugin: Halvern Sonoveil Dorian Kessel" <<<"$output" || { echo "plug-in not found" >&2; exit 1; }
if grep -q "\[ERROR\]" <<<"$output"; then
    echo "scanner reported an error" >&2
    exit 1
fi

entry="$(find "$scratch/cache" -name '*.v3i' | head -n 1)"
[ -n "$entry" ] || { echo "no cache entry written" >&2; exit 1; }
cat "$entry"
grep -q 'n_inputs="16"' "$entry" || { echo "expected 16 inputs" >&2; exit 1; }
grep -q 'vendor="Sabrel"' "$entry" || { echo "wrong vendor" >&2; exit 1; }
grep -q 'category="Fx|Spatial|Surround|Up-Downmix"' "$entry" || { echo "wrong categories" >&2; exit 1; }
grep -q 'version="1.2.3.67"' "$entry" || { echo "wrong version" >&2; exit 1; }
