#!/usr/bin/env bash
# The user's road in the VST3 plug-in, hosted by sonoveil_vst3_host on a virtual display:
#   first-start  a program folder holding only the asset library: the e-mail screen, an address
#                typed, "Begin" without a service;
#   new-user     another such folder, with the local HTTPS test service the host starts and
#                points the bundle's client at: e-mail, PIN, QR code, the photograph processed,
#                the download, the success page, the studio rendering the new profile, the tour;
#   studio       a copy of the program folder the standalone application's road left: the studio
#                with that user's personalised profile, a tone through it, the tour to its end.
# Each part runs in a network namespace of its own, so nothing the plug-in sends leaves the
# machine: the first and last with an unconnected loopback (their origin is the build's), the
# new user's with only the loopback up, where the test service listens. Its display's socket
# and compiled keymap go to folders of that part's own (mount namespace; see
# tests/standalone/display_helpers.sh), and the server takes no lock file: the machine's would be
# shared with displays the namespace cannot see. Exits 77 (skipped) where namespaces are not
# allowed. Pictures go to <artefacts>/plugin.
set -euo pipefail
host="$1"
module="$2"
artefacts="$3"
seed="$artefacts/data"
clicks="$artefacts/clicks.json"

[ -f "$clicks" ] && [ -d "$seed" ] || { echo "FAIL: the standalone road left no program folder in $artefacts"; exit 1; }
unshare -rnm true 2>/dev/null || { echo "no network namespace allowed here: the plug-in's road cannot run"; exit 77; }

work="$artefacts/plugin-data"
shots="$artefacts/plugin"
rm -rf "$work" "$shots"
mkdir -p "$work/fresh" "$work/new" "$work/user" "$shots"
cp -a "$seed/." "$work/user/"

library=$(find "$seed" -name 'lib*Sonoveil.so' -print -quit)
[ -n "$library" ] || { echo "FAIL: no asset library in $seed"; exit 1; }
relative="${library#"$seed"/}"
for folder in fresh new; do
    mkdir -p "$work/$folder/$(dirname "$relative")"
    cp -a "$library" "$work/$folder/$relative"
done

wrapper="$(cd "$(dirname "$0")/../ui" && pwd)/run_under_xvfb.sh"
display_helpers="$(cd "$(dirname "$0")/../standalone" && pwd)/display_helpers.sh"
status=0
for part in first-start new-user studio; do
    loopback=down
    case "$part" in
        first-start) data="$work/fresh" ;;
        new-user) data="$work/new"; loopback=up ;;
        studio) data="$work/user" ;;
    esac
    echo "== $part"
    XDG_DATA_HOME="$data" SONOVEIL_XVFB_OPTIONS=-nolock unshare -rnm bash -c '
        source "$1" && private_x_folders || exit 1
        [ "$2" = down ] || ip link set lo up || exit 1
        shift 2
        exec "$@"' road "$display_helpers" "$loopback" "$wrapper" "$host" "$module" --road "$part" "$shots" "$clicks" \
        || status=1
done
exit $status
