#!/usr/bin/env bash
# Starts the application under a virtual display on a JACK dummy server with sixteen inputs,
# plays a test tone into its first inputs, records its output, disconnects ports while it runs,
# quits it and checks that it kept its window position. Exits 77 (skipped) when the application
# or a tool is missing.
set -euo pipefail
app="$1"
[ -x "$app" ] || { echo "application not built: $app"; exit 77; }

# A first start asks the build's service origin for updates (a DNS lookup at least). The test
# runs in a network namespace of its own with only an unconnected loopback, so nothing leaves
# the machine; the application finds no service, as it would offline. A mount namespace gives it
# folders for X of its own (see display_helpers.sh). Exits 77 (skipped) where namespaces are not allowed.
if [ -z "${SONOVEIL_E2E_ISOLATED:-}" ]; then
    unshare -rnm true 2>/dev/null || { echo "no private namespaces allowed here: the test cannot run offline"; exit 77; }
    SONOVEIL_E2E_ISOLATED=1 exec unshare -rnm "$0" "$@"
fi
source "$(dirname "$0")/display_helpers.sh"
private_x_folders || { echo "no private folders for X"; exit 77; }
for tool in jackd jack_wait jack_metro jack_rec jack_connect jack_disconnect Xvfb xwininfo python3 timeout mkfifo; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    # Clients first, the servers last.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    # Whatever a loaded machine keeps from ending in five seconds is not waited for longer.
    for _ in $(seq 50); do
        alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
exit_on_signals

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="sonoveil-e2e-$$"
settings="$HOME/.Halvern Sonoveil Dorian Kessel/Halvern Sonoveil Dorian Kessel.settings"
mkdir -p "$(dirname "$settings")"
cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="40"/>
  <VALUE name="windowY" val="30"/>
</PROPERTIES>
XML

# What a save killed half-way left beside the settings file goes at the next start.
stale="$(dirname "$settings")/Halvern Sonoveil Dorian Kessel_temp5e1f.settings"
echo "<PROPERTIES/>" > "$stale"
touch -d '2 hours ago' "$stale"

jackd --no-realtime -d dummy -r 48000 -p 256 -C 16 -P 2 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 > /dev/null

start_display "$work/xvfb.log" || { echo "FAIL: the virtual display did not start"; cat "$work/xvfb.log"; exit 1; }

client="Halvern Sonoveil Dorian Kessel"

# Starts a command in the background and waits for the application's JACK ports (sixteen inputs,
# two outputs); the command's process is left in `launched`. On a loaded machine the audio server
# can miss the two seconds a new client gives it to answer, and the application then runs on
# without audio, as it does when no server runs; such a start is ended without a word (SIGKILL),
# the settings it found are put back and it is tried again.
launch() {
    local log="$1"; shift
    local before; before=$(cat "$settings")
    for attempt in 1 2 3; do
        printf '%s\n' "$before" > "$settings"
        "$@" > "$log" 2>&1 &
        launched=$!
        pids+=($launched)
        for _ in $(seq 150); do
            ports=$(jack_lsp 2>/dev/null || true)
            grep -q "^$client:out_2$" <<< "$ports" && grep -q "^$client:in_16$" <<< "$ports" && return 0
            kill -0 "$launched" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$launched" 2>/dev/null || { echo "FAIL: the application ended at its start"; cat "$log"; exit 1; }
        echo "no JACK ports after 15 s (attempt $attempt): $(grep -v 'lock down' "$log" | grep -m1 -i 'jack\|cannot' || true)"
        # Its children in this session: start.sh's display keeper (a session of its own) ends
        # the display by itself once start.sh and the application are gone.
        pkill -KILL -s 0 -P "$launched" 2>/dev/null || true
        kill -KILL "$launched" 2>/dev/null || true
        wait "$launched" 2>/dev/null || true
    done
    echo "FAIL: the application did not start"; cat "$log"; exit 1
}

launch "$work/app.log" "$app"
app_pid=$launched

wait_for_window "$client" || { echo "FAIL: no window"; exit 1; }

# The editor shell fills the window: 1000 wide (plus the window's thin border), and on this
# 1024-line screen 800 high under the title bar. The window can show before the editor has sized
# it (a sanitized build is slow to get there), so its size has a few seconds to arrive.
editor_fills_window() {
    window=$(x_query xwininfo -root -tree | grep "\"$client\"" | head -1)
    size=$(grep -oE '[0-9]+x[0-9]+\+' <<< "$window" | head -1)
    width=${size%%x*}
    height=${size#*x}; height=${height%+}
    [ -n "$size" ] && [ "$width" -ge 1000 ] && [ "$width" -le 1010 ] && [ "$height" -ge 800 ] && [ "$height" -le 850 ]
}
deadline=$((SECONDS + 60))
until editor_fills_window || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
echo "window: $window"
editor_fills_window || { echo "FAIL: window is $width x $height, not the 1000 x 800 editor"; exit 1; }

jack_metro -n e2e_tone -b 600 -f 880 -A 0.5 -D 80 > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp | grep -q '^e2e_tone:' && break; sleep 0.1; done
tone=$(jack_lsp | grep '^e2e_tone:' | head -1)
jack_connect "$tone" "$client:in_1"
jack_connect "$tone" "$client:in_2"

measure() {
    jack_rec -f "$1" -d "$2" -b 16 "$client:out_1" "$client:out_2" > /dev/null 2>&1
    python3 - "$1" <<'PY'
import array, math, sys, wave
w = wave.open(sys.argv[1])
data = array.array('h', w.readframes(w.getnframes()))
for c in range(2):
    s = data[c::2]
    print("%.4f" % (math.sqrt(sum(x * x for x in s) / max(1, len(s))) / 32768.0), end=" ")
print()
PY
}

read -r left right < <(measure "$work/run.wav" 3)
echo "output RMS while running: $left $right"
python3 -c "import sys; sys.exit(0 if float('$left') > 0.001 and float('$right') > 0.001 else 1)" \
    || { echo "FAIL: silent output"; exit 1; }

# Ports going away while it runs.
jack_disconnect "$tone" "$client:in_1"
jack_disconnect "$client:out_1" system:playback_1
sleep 1
kill -0 "$app_pid" || { echo "FAIL: the application died after a disconnect"; exit 1; }
read -r left right < <(measure "$work/after.wav" 1)
echo "output RMS after disconnecting: $left $right"

# A second copy for the same user ends at once and leaves the first one running.
"$app" > "$work/second.log" 2>&1 &
second_pid=$!
for _ in $(seq 100); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$second_pid" 2>/dev/null; then kill "$second_pid"; echo "FAIL: a second copy kept running"; exit 1; fi
wait "$second_pid" || { echo "FAIL: the second copy exited with an error"; cat "$work/second.log"; exit 1; }
kill -0 "$app_pid" || { echo "FAIL: the first copy ended when the second started"; exit 1; }

[ ! -e "$stale" ] || { echo "FAIL: a stale temporary settings file survived the start"; exit 1; }

initial_settings=$(cat "$settings")

# Quits on a signal and checks that the state was stored as by the close button.
quit_and_check() {
    local signal="$1" pid="$2" log="$3"
    kill "-$signal" "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then echo "FAIL: no quit on SIG$signal"; exit 1; fi
    wait "$pid" || { echo "FAIL: exit status $? after SIG$signal"; cat "$log"; exit 1; }
    grep -q 'name="windowX" val="40"' "$settings" && grep -q 'name="windowY" val="30"' "$settings" \
        || { echo "FAIL: window position not kept after SIG$signal"; cat "$settings"; exit 1; }
    for key in filterState audioSetup shouldMuteInput; do
        grep -q "name=\"$key\"" "$settings" || { echo "FAIL: $key not stored after SIG$signal"; exit 1; }
    done
    if grep -q "JUCE Assertion failure" "$log"; then echo "FAIL: assertion"; cat "$log"; exit 1; fi
    echo "SIG$signal: state stored"
}

quit_and_check TERM "$app_pid" "$work/app.log"

for signal in HUP INT; do
    printf '%s\n' "$initial_settings" > "$settings"
    launch "$work/app_$signal.log" "$app"
    quit_and_check "$signal" "$launched" "$work/app_$signal.log"
done

# Through the start script, with a virtual display of its own: the signal reaches the
# application and the display ends with it.
printf '%s\n' "$initial_settings" > "$settings"
starter="$(dirname "$0")/../../scripts/start.sh"
start_without_display() { unset DISPLAY; exec "$starter" "$app"; }
launch "$work/start.log" start_without_display
starter_pid=$launched
children=$(pgrep -P "$starter_pid" | tr '\n' ' ')
quit_and_check TERM "$starter_pid" "$work/start.log"
for child in $children; do
    if kill -0 "$child" 2>/dev/null; then echo "FAIL: process $child outlived the start script"; exit 1; fi
done
echo "end-to-end: passed"
