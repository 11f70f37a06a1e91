#!/usr/bin/env bash
# How the application starts and ends for a user and a service manager:
#  - a second copy for the same user says so on standard error and ends at once (status 0);
#  - a program folder that cannot be made shows the missing-components message and the reason
#    on standard error, instead of passing for a second copy;
#  - a signal to the whole process group of scripts/start.sh (a closed terminal, `timeout`, a
#    service manager) leaves the state saved and nothing running, also when a helper program the
#    application asks (gsettings, for the desktop's theme and scale) answers too late, as on a
#    busy machine.
# Usage: start_checks.sh APPLICATION START_SCRIPT. Exits 77 (skipped) when the application or a
# tool is missing.
set -uo pipefail
app="$1"
start_script="$2"
[ -x "$app" ] || { echo "application not built: $app"; exit 77; }

# Offline, as the end-to-end test runs: a network namespace with only an unconnected loopback,
# and a mount namespace for the folders of X (see display_helpers.sh) and the slow gsettings below.
if [ -z "${SONOVEIL_START_CHECKS_ISOLATED:-}" ]; then
    unshare -rnm true 2>/dev/null || { echo "no private namespaces allowed here: the test cannot run offline"; exit 77; }
    SONOVEIL_START_CHECKS_ISOLATED=1 exec unshare -rnm "$0" "$@"
fi
source "$(dirname "$0")/display_helpers.sh"
private_x_folders || { echo "no private folders for X"; exit 77; }
for tool in Xvfb xwininfo setsid pgrep timeout mkfifo; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done

client="Halvern Sonoveil Dorian Kessel"
work=$(mktemp -d)
pids=()
failures=0
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
exit_on_signals
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

use_home() {
    export HOME="$work/$1"
    export XDG_DATA_HOME="$HOME/.local/share"
    mkdir -p "$HOME"
    settings="$HOME/.$client/$client.settings"
}

no_assertion_in() {
    if grep -q "JUCE Assertion failure" "$1"; then fail "$2: a JUCE assertion"; cat "$1"; fi
}

# gsettings as a loaded machine runs it: it answers long after the application stopped waiting
# (200 ms), so whatever is left of it when the application quits shows in the session below.
if [ -f /usr/bin/gsettings ]; then
    printf '#!/bin/sh\nexec sleep 60\n' > "$work/gsettings"
    chmod +x "$work/gsettings"
    mount --bind "$work/gsettings" /usr/bin/gsettings || { echo "gsettings cannot be replaced here"; exit 77; }
fi

start_display "$work/xvfb.log" || { echo "FAIL: the virtual display did not start"; cat "$work/xvfb.log"; exit 1; }

# --- A second copy.
use_home second
"$app" > "$work/first.out" 2> "$work/first.err" &
first_pid=$!
pids+=($first_pid)
if wait_for_window "$client"; then
    timeout 30 "$app" > "$work/second.out" 2> "$work/second.err"
    status=$?
    [ "$status" -eq 0 ] || fail "the second copy ended with status $status"
    [ "$(wc -l < "$work/second.err")" -eq 1 ] && grep -q "already running for this user" "$work/second.err" \
        || { fail "the second copy did not say in one line that a copy runs"; cat "$work/second.err"; }
    kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended when the second started"
else
    fail "the first copy showed no window"
    cat "$work/first.err"
fi
kill -TERM "$first_pid" 2>/dev/null
wait_for_end "$first_pid" || fail "the first copy did not quit on SIGTERM"
wait "$first_pid" 2>/dev/null
no_assertion_in "$work/first.err" "first copy"

# --- A program folder that cannot be made: a file stands where the data folder should be.
use_home unwritable
export XDG_DATA_HOME="$HOME/data"
echo "not a folder" > "$XDG_DATA_HOME"
"$app" > "$work/unwritable.out" 2> "$work/unwritable.err" &
unwritable_pid=$!
pids+=($unwritable_pid)
if wait_for_window "Halvern Sonoveil"; then
    kill -0 "$unwritable_pid" 2>/dev/null || fail "the application ended with its message"
else
    fail "no missing-components message"
fi
grep -q "cannot create the program folder $XDG_DATA_HOME/" "$work/unwritable.err" \
    || { fail "the reason is not on standard error"; cat "$work/unwritable.err"; }
has_window "$client" && fail "the application opened its window without its program folder"
kill -TERM "$unwritable_pid" 2>/dev/null
wait_for_end "$unwritable_pid" || fail "the message did not end on SIGTERM"
wait "$unwritable_pid" 2>/dev/null
no_assertion_in "$work/unwritable.err" "unwritable folder"

# --- A signal to start.sh's whole process group, with the display it starts for itself.
use_home group
log="$work/group.log"
(unset DISPLAY; exec setsid "$start_script" "$app") > "$log" 2>&1 &
group=$!   # setsid runs as this background job's process: its id names the session and group
pids+=($group)
# What start.sh started (its display runs in a session of its own, under a keeper), known by
# their programs: their command lines may name the application.
running_below() {
    local pid
    for pid in $(descendants "$1"); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$2" ] && { echo "$pid"; return; }
    done
}
app_pid=""
xvfb_pid=""
deadline=$((SECONDS + 120))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$group" 2>/dev/null; do
    app_pid=$(running_below "$group" "$(readlink -f "$app")")
    xvfb_pid=$(running_below "$group" "$(readlink -f "$(command -v Xvfb)")")
    [ -n "$app_pid" ] && [ -n "$xvfb_pid" ] && break
    sleep 0.1
done
if [ -z "$app_pid" ] || [ -z "$xvfb_pid" ]; then
    fail "start.sh started no application under a display of its own"
    cat "$log"
else
    # Its display admits only those who hold its cookie.
    own_environment=$(tr '\0' '\n' < "/proc/$app_pid/environ")
    own_display=$(sed -n 's/^DISPLAY=//p' <<< "$own_environment")
    own_authority=$(sed -n 's/^XAUTHORITY=//p' <<< "$own_environment")
    DISPLAY="$own_display" XAUTHORITY="$own_authority" wait_for_window "$client" \
        || fail "no window on start.sh's display"
    rm -f "$settings"   # what the quit saves, not what a start wrote

    kill -TERM -- "-$group"
    wait_for_end "$group" || fail "start.sh did not end after SIGTERM to its group"
    wait "$group"
    status=$?
    [ "$status" -eq 0 ] || { fail "start.sh ended with status $status"; cat "$log"; }
    for key in filterState audioSetup shouldMuteInput; do
        grep -q "name=\"$key\"" "$settings" 2>/dev/null || fail "$key not saved after SIGTERM to the group"
    done
    for pid in "$app_pid" "$xvfb_pid"; do
        kill -0 "$pid" 2>/dev/null && fail "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) still runs"
    done
    left=$(pgrep -s "$group")
    [ -z "$left" ] || fail "left running in start.sh's session: $left"
    no_assertion_in "$log" "start.sh"
fi

[ "$failures" -eq 0 ] && echo "all start checks passed"
exit $((failures > 0))
