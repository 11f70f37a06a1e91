# shellcheck shell=bash
# Sourced by the standalone application's test scripts that start a virtual display in network
# and mount namespaces of their own.

# Folders of X of this mount namespace's own. In a network namespace of its own a server always
# finds ":0" free (abstract sockets belong to the namespace), but the socket file
# /tmp/.X11-unix/X0 belongs to the whole machine: binding it would replace the socket of whatever
# display has it (another test's, a desktop's), and a client whose abstract connection fails
# would reach a display not its own through it. The server also compiles its keymap into a file
# named after its number, in /var/lib/xkb where it may write there (else in /tmp): servers that
# all take ":0" would read or remove each other's half-written keymap, and the one that loses
# fails to start, or ends at its reset when its last client leaves.
private_x_folders() {
    mkdir -p /tmp/.X11-unix 2>/dev/null
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || return 1
    [ ! -d /var/lib/xkb ] || mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
}

# Starts a virtual display (its process id joins the caller's `pids`) and exports DISPLAY. The
# server writes its number to a pipe the moment it listens, and the pipe closes should it fail,
# so the wait is for that event; its bound is only for a server that hangs. No lock file: those
# are the machine's. Usage: start_display LOG [Xvfb ARGUMENT...]; fails when no display started.
start_display() {
    local log="$1" number=""
    shift
    rm -f "$work/display_number"
    mkfifo "$work/display_number" || return 1
    Xvfb -displayfd 3 -nolock -screen 0 1280x1024x24 -nolisten tcp "$@" 3> "$work/display_number" 2> "$log" &
    pids+=($!)
    read -r -t 120 number < "$work/display_number"
    rm -f "$work/display_number"
    [ -n "$number" ] || return 1
    export DISPLAY=":$number"
}

# An X query, bounded: a request that the server leaves unread costs one attempt (a new
# connection is served at once), not the test's time limit.
x_query() {
    local status
    for _ in 1 2 3; do
        timeout 10 "$@"
        status=$?
        [ "$status" -eq 124 ] || return "$status"
        echo "no answer to $1 in 10 s: asking again" >&2
    done
    return "$status"
}

# Whether a window of that title shows on DISPLAY (the window class names the application too).
has_window() { x_query xwininfo -root -tree | grep -q "\"$1\": ("; }

# Waits, polling the display, for a window of that title to show; false after two minutes.
wait_for_window() {
    local deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
        has_window "$1" && return 0
        sleep 0.1
    done
    return 1
}

# Waits for a process to end; false when it still runs after a minute.
wait_for_end() {
    local deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$1" 2>/dev/null
}

# The processes below a process, children before their own children.
descendants() { local pid; for pid in $(pgrep -P "$1"); do echo "$pid"; descendants "$pid"; done; }

# A signal ends the script through its EXIT trap (bash runs none on an untrapped SIGTERM), so
# its work folder and what it started go too.
exit_on_signals() {
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}
