#!/usr/bin/env bash
# Starts the standalone application (the built one unless a path is given), under a virtual
# display of its own when there is none. SIGTERM, SIGINT and SIGHUP are passed on to the
# application, which saves its state and quits as its close button does, and the virtual display
# ends after it: a service manager, `timeout` or a closed terminal leaves nothing running.
set -uo pipefail
app="${1:-$(dirname "$0")/../build/plugin/Sonoveil_artefacts/Release/Standalone/Halvern Sonoveil Dorian Kessel}"
if [ ! -x "$app" ]; then
    echo "The application was not built: $app" >&2
    exit 1
fi

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
    display_file=$(mktemp)
    # In a session of its own: a signal to this script's whole process group (a closed
    # terminal's SIGHUP, `timeout`, a service manager) must not take the display away while the
    # application still saves on it. The display is ended below, once the application has quit;
    # should this script be killed outright, -terminate ends the display as its last client goes.
    # (A background job is no process group leader, so setsid runs Xvfb as this very process.)
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -terminate 3> "$display_file" 2> /dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    display=$(cat "$display_file")
    rm -f "$display_file"
    if [ -z "$display" ]; then
        echo "The virtual display did not start" >&2
        kill "$xvfb_pid" 2> /dev/null
        exit 1
    fi
    export DISPLAY=":$display"
fi

"$app" &
app_pid=$!
for signal in TERM INT HUP; do
    trap "kill -$signal $app_pid 2> /dev/null" "$signal"
done

# A trapped signal interrupts `wait`; keep waiting until the application itself has ended.
while :; do
    wait "$app_pid"
    status=$?
    kill -0 "$app_pid" 2> /dev/null || break
done

if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
fi
exit "$status"
