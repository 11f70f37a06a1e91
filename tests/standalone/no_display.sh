#!/usr/bin/env bash
# Where no display can be opened (DISPLAY unset, empty, or naming a display nobody serves, as after
# a broken SSH forward), the application says so in one line on standard error with the way to run
# it without one, ends with a failure status of its own (no signal, no assertion) and leaves the
# user's settings and program folder as they were. A display that another program serves on ":0"
# stands by all along and must see no connection: nothing connects to a display nobody named, not
# the application and not a test that needs no display.
# Usage: no_display.sh APPLICATION DISPLAYLESS_TEST_BINARY. Exits 77 (skipped) when the application
# or a tool is missing, or when no private folder of X sockets can be had.
set -uo pipefail
app="$1"
displayless_tests="$2"
[ -x "$app" ] || { echo "application not built: $app"; exit 77; }

# Folders for X of our own (display_helpers.sh) and no network (Linux's abstract sockets belong to
# the network namespace), so that the display on ":0" below is the only one, taken by no other
# test and found by no other. The server takes no lock file (-nolock), which would be shared.
if [ -z "${SONOVEIL_NO_DISPLAY_ISOLATED:-}" ]; then
    unshare -rnm true 2>/dev/null || { echo "no private namespaces allowed here"; exit 77; }
    SONOVEIL_NO_DISPLAY_ISOLATED=1 exec unshare -rnm "$0" "$@"
fi
source "$(dirname "$0")/display_helpers.sh"
private_x_folders || { echo "no private folders for X"; exit 77; }
for tool in Xvfb sha256sum mkfifo; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 77; }
done

client="Halvern Sonoveil Dorian Kessel"
work=$(mktemp -d)
pids=()
failures=0
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
exit_on_signals
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_display "$work/decoy.log" :0 -audit 2 || { echo "the display on :0 did not start"; cat "$work/decoy.log"; exit 1; }
unset DISPLAY
connections() { grep -c "connected from" "$work/decoy.log"; }

# A user with saved settings and a program folder.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.$client" "$XDG_DATA_HOME/Application Support"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="1"/>\n</PROPERTIES>\n' \
    > "$HOME/.$client/$client.settings"
echo "kept" > "$XDG_DATA_HOME/Application Support/marker"
snapshot() { (cd "$HOME" && find ".$client" .local -print0 | sort -z | xargs -0 sha256sum 2>&1); }
before=$(snapshot)

check_case() {
    local label="$1"
    shift
    local seen
    seen=$(connections)
    timeout 60 env "$@" "$app" > "$work/out" 2> "$work/err"
    local status=$?
    if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
        fail "$label: ended with status $status (a failure of its own is 1 to 123)"
    fi
    if [ "$(wc -l < "$work/err")" -ne 1 ] || ! grep -q "cannot open the display" "$work/err" \
        || ! grep -q "scripts/start.sh" "$work/err"; then
        fail "$label: standard error is not the one line about the display"
        head -20 "$work/err"
    fi
    grep -q "JUCE Assertion failure" "$work/out" "$work/err" && fail "$label: a JUCE assertion"
    [ "$(snapshot)" = "$before" ] || fail "$label: the settings or the program folder changed"
    [ "$(connections)" -eq "$seen" ] || fail "$label: it connected to the display on :0"
}

check_case "DISPLAY unset" -u DISPLAY
check_case "DISPLAY empty" DISPLAY=
check_case "DISPLAY naming no server" DISPLAY=:99

# A test that needs no display runs with DISPLAY unset and makes components all the same.
if [ -x "$displayless_tests" ]; then
    seen=$(connections)
    env -u DISPLAY "$displayless_tests" --gtest_filter='NoDisplay.*' > "$work/tests.log" 2>&1 \
        || { fail "the display-less test binary failed"; cat "$work/tests.log"; }
    [ "$(connections)" -eq "$seen" ] || fail "a test that needs no display connected to the display on :0"
else
    fail "no display-less test binary: $displayless_tests"
fi

[ "$failures" -eq 0 ] && echo "all no-display checks passed"
exit $((failures > 0))
