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

app_pid=""
folder=""
keeper_pid=""
to_keeper=""
# Once the application has ended, this script ends the display itself: a program the application
# started could still hold the keeper's pipe.
end_display() {
    [ -n "$to_keeper" ] && exec {to_keeper}>&-
    [ -n "$keeper_pid" ] && kill -TERM "$keeper_pid" 2> /dev/null && wait "$keeper_pid" 2> /dev/null
    [ -n "$folder" ] && rm -rf "$folder"
    to_keeper=""
    keeper_pid=""
    folder=""
}
trap end_display EXIT
# A signal goes on to the application; before it runs, the signal ends this script (and so the
# display).
on_signal() {
    if [ -n "$app_pid" ]; then
        kill "-$1" "$app_pid" 2> /dev/null
    else
        exit $((128 + $(kill -l "$1")))
    fi
}
for signal in TERM INT HUP; do
    trap "on_signal $signal" "$signal"
done

if [ -z "${DISPLAY:-}" ]; then
    # Only the application may use the display: a random cookie in an authority file that only
    # this user can read, in a folder of this script's own, as xvfb-run does.
    folder=$(mktemp -d) || exit 1
    export XAUTHORITY="$folder/authority"
    cookie=$(mcookie)
    # The server reads its file as it starts, before its number is known: the first entry fits
    # any display (family "wild"; 4d49...31 is "MIT-MAGIC-COOKIE-1"). The server loads every
    # cookie whatever display an entry names, so the entry is narrowed to the display below.
    if ! (umask 077 && : > "$XAUTHORITY" && echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" \
              | xauth -q -f "$XAUTHORITY" nmerge -); then
        echo "The virtual display's authority file could not be written" >&2
        exit 1
    fi

    # The display runs in a session of its own: a signal to this script's whole process group (a
    # closed terminal's SIGHUP, `timeout`, a service manager) must not take it away while the
    # application still saves on it. Its keeper ends it and removes the folder once this script
    # and the application have both closed the pipe they hold to the keeper: after the
    # application, whichever way either ends, even when this script is killed outright; or when
    # this script sends it SIGTERM. (A coprocess is no process group leader, so setsid runs the
    # keeper as this very process.)
    coproc display_keeper {
        exec setsid bash -c '
            trap : TERM
            folder=$1
            shift
            "$@" -displayfd 3 3>&1 > /dev/null 2>&1 < /dev/null &
            server=$!
            exec 4<&0 > /dev/null
            cat <&4 > /dev/null &
            holders=$!
            wait -n "$server" "$holders"
            kill "$server" "$holders" 2> /dev/null
            trap "" TERM
            wait "$server" "$holders"
            rm -rf "$folder"
        ' display-keeper "$folder" Xvfb -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY"
    }
    keeper_pid=$display_keeper_PID
    # Plain copies of the coprocess's pipes. The one to the keeper is opened anew, for the
    # application to inherit: a copy made with >& keeps the close-on-exec flag of the original.
    exec {to_keeper}> "/dev/fd/${display_keeper[1]}" {from_keeper}<&"${display_keeper[0]}"
    exec {display_keeper[1]}>&- {display_keeper[0]}<&-

    # The server writes its number the moment it listens, and its end closes should it fail.
    display=""
    read -r -t 60 display <&"$from_keeper"
    exec {from_keeper}<&-
    if [ -z "$display" ]; then
        echo "The virtual display did not start" >&2
        exit 1
    fi
    if ! (umask 077 && : > "$folder/narrowed" && xauth -q -f "$folder/narrowed" add ":$display" . "$cookie" \
              && mv -f "$folder/narrowed" "$XAUTHORITY"); then
        echo "The virtual display's authority file could not be written" >&2
        exit 1
    fi
    export DISPLAY=":$display"
fi

"$app" &
app_pid=$!

# A trapped signal interrupts `wait`; keep waiting until the application itself has ended.
while :; do
    wait "$app_pid"
    status=$?
    kill -0 "$app_pid" 2> /dev/null || break
done

end_display
exit "$status"
