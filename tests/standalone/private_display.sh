#!/usr/bin/env bash
# The virtual display that scripts/start.sh starts when DISPLAY is unset admits the application
# and nobody else:
#  - a client without its cookie is refused: another user's (who may know where the authority
#    file lies, but cannot read it) and the same user's without XAUTHORITY;
#  - such a client, connecting and leaving before the application has connected, does not end
#    the display: the application then shows its window there;
#  - after a SIGTERM to start.sh's process group, the application, the display and the folder
#    start.sh made are gone, and the temporary folder is as it was.
# Usage: private_display.sh APPLICATION START_SCRIPT. Exits 77 (skipped) when the application or
# a tool is missing. The other user's case is skipped where no other user can be had (inside a
# user namespace only the caller's user exists).
set -uo pipefail
app="$1"
start_script="$2"
[ -x "$app" ] || { echo "application not built: $app"; exit 77; }

# Offline, with folders for X of its own (see display_helpers.sh). Real root needs no user
# namespace, and without one the other users of the machine exist inside.
if [ -z "${SONOVEIL_PRIVATE_DISPLAY_ISOLATED:-}" ]; then
    export SONOVEIL_PRIVATE_DISPLAY_ISOLATED=1
    [ "$(id -u)" -eq 0 ] && unshare -nm true 2>/dev/null && exec unshare -nm "$0" "$@"
    unshare -rnm true 2>/dev/null || { echo "no private namespaces allowed here"; exit 77; }
    exec unshare -rnm "$0" "$@"
fi
source "$(dirname "$0")/display_helpers.sh"
private_x_folders || { echo "no private folders for X"; exit 77; }
for tool in Xvfb xauth xdpyinfo xwininfo setsid pgrep timeout mkfifo; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done

client="Halvern Sonoveil Dorian Kessel"
work=$(mktemp -d)
chmod 711 "$work"   # another user may pass through, to meet the mode of start.sh's own folder
group=""
processes=""
failures=0
cleanup() {
    for pid in $processes; do kill -KILL "$pid" 2>/dev/null; done
    if [ -n "$group" ] && kill -0 "$group" 2>/dev/null; then
        kill -KILL -- "-$group" 2>/dev/null
        wait "$group" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
exit_on_signals
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The client must reach the display and be turned away by it.
refused() {
    local label="$1"
    shift
    if x_query "$@" > /dev/null 2> "$work/client.err"; then
        fail "$label: admitted to the application's display"
    elif ! grep -qi "authoriz\|protocol specified\|magic-cookie" "$work/client.err"; then
        fail "$label: not refused by the display"
        cat "$work/client.err"
    fi
}

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME" "$work/tmp"
chmod 1777 "$work/tmp"

# The application as start.sh starts it, held back until the clients below have come and gone:
# it says where it runs, then waits at a gate. Both are pipes that the test opens for reading and
# writing, which never blocks.
mkfifo "$work/started" "$work/gate"
exec 7<> "$work/started" 8<> "$work/gate"
cat > "$work/held_app" <<EOF
#!/bin/sh
printf '%s\n%s\n' "\$DISPLAY" "\${XAUTHORITY:-}" > "$work/started"
read -r _ < "$work/gate"
exec "$app"
EOF
chmod +x "$work/held_app"

(unset DISPLAY XAUTHORITY; export TMPDIR="$work/tmp"; exec setsid "$start_script" "$work/held_app") \
    > "$work/start.log" 2>&1 &
group=$!   # setsid runs as this background job's process: its id names the session and group
if ! read -r -t 120 display <&7 || ! read -r -t 10 authority <&7; then
    fail "start.sh did not start the application"
    cat "$work/start.log"
    exit 1
fi
echo "start.sh's display: $display, authority file: ${authority:-none}"
processes=$(descendants "$group")

if [ -z "$authority" ] || [ ! -f "$authority" ]; then
    fail "the application was given no authority file"
elif [ -n "$(find "$authority" "$(dirname "$authority")" -perm /077)" ]; then
    fail "the authority file or its folder is open to others: $(ls -ld "$authority" "$(dirname "$authority")")"
fi

if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    refused "another user's client" setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME=/nonexistent DISPLAY="$display" XAUTHORITY="$authority" xdpyinfo
else
    echo "SKIPPED: another user's client (no other user here: run as real root to check it)"
fi
refused "the same user's client without XAUTHORITY" env -u XAUTHORITY DISPLAY="$display" xdpyinfo

# Now the application connects, to the display those clients found.
echo go >&8
DISPLAY="$display" XAUTHORITY="$authority" wait_for_window "$client" \
    || { fail "the application showed no window on its display"; cat "$work/start.log"; }

kill -TERM -- "-$group" 2>/dev/null
if ! wait_for_end "$group"; then
    fail "start.sh did not end after SIGTERM to its group"
else
    wait "$group"
    status=$?
    [ "$status" -eq 0 ] || { fail "start.sh ended with status $status"; cat "$work/start.log"; }
    group=""
fi
for pid in $processes; do
    kill -0 "$pid" 2>/dev/null && fail "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) outlived start.sh"
done
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left in the temporary folder: $left"
grep -q "JUCE Assertion failure" "$work/start.log" && fail "a JUCE assertion"

[ "$failures" -eq 0 ] && echo "the display of start.sh admits only the application"
exit $((failures > 0))
