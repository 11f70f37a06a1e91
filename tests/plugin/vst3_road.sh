#!/usr/bin/env bash
# The user's road in the VST3 plug-in, hosted by sonoveil_vst3_host on a virtual display:
#   first-start  a program folder holding only the asset library: the e-mail screen, an address
#                typed, "Begin" without a service;
#   studio       a copy of the program folder the standalone application's road left: the studio
#                with that user's personalised profile, a tone through it, the tour to its end.
# The plug-in's service origin is the build's, so each part runs in a network namespace of its own
# (only an unconnected loopback): nothing it sends leaves the machine. Exits 77 (skipped) where
# namespaces are not allowed. Pictures go to <artefacts>/plugin.
set -euo pipefail
host="$1"
module="$2"
artefacts="$3"
seed="$artefacts/data"
clicks="$artefacts/clicks.json"

[ -f "$clicks" ] && [ -d "$seed" ] || { echo "FAIL: the standalone road left no program folder in $artefacts"; exit 1; }
unshare -rn true 2>/dev/null || { echo "no network namespace allowed here: the plug-in's road cannot run"; exit 77; }

work="$artefacts/plugin-data"
shots="$artefacts/plugin"
rm -rf "$work" "$shots"
mkdir -p "$work/fresh" "$work/user" "$shots"
cp -a "$seed/." "$work/user/"

library=$(find "$seed" -name 'lib*Sonoveil.so' -print -quit)
[ -n "$library" ] || { echo "FAIL: no asset library in $seed"; exit 1; }
relative="${library#"$seed"/}"
mkdir -p "$work/fresh/$(dirname "$relative")"
cp -a "$library" "$work/fresh/$relative"

wrapper="$(cd "$(dirname "$0")/../ui" && pwd)/run_under_xvfb.sh"
status=0
for part in first-start studio; do
    case "$part" in
        first-start) data="$work/fresh" ;;
        studio) data="$work/user" ;;
    esac
    echo "== $part"
    XDG_DATA_HOME="$data" unshare -rn "$wrapper" "$host" "$module" --road "$part" "$shots" "$clicks" || status=1
done
exit $status
