#!/usr/bin/env bash
# Runs a fuzz target with a temporary folder of its own and fails when the run leaves anything
# there. A target with a program folder of its own also clears what a killed run left, but only
# what is plainly that: a folder of the fuzz runs' shape whose process has gone and which nobody
# touched for an hour.
# Usage: leaves_nothing.sh own-folder|no-folder FUZZ_TARGET [ARGUMENTS...]
set -uo pipefail
kind="$1"
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

killed="sonoveil-fuzz-2147483646-Killed"   # no process has that id
running="sonoveil-fuzz-$$-Running"
recent="sonoveil-fuzz-2147483645-Recent"
mkdir "$tmp/$killed" "$tmp/$running" "$tmp/$recent" "$tmp/sonoveil-fuzz-bank"
touch -d "2 hours ago" "$tmp/$killed" "$tmp/$running" "$tmp/sonoveil-fuzz-bank"

TMPDIR="$tmp" "$@"
status=$?
[ "$status" -eq 0 ] || exit "$status"

left=$(cd "$tmp" && ls -A | sort | tr '\n' ' ')
kept=("$recent" "$running" sonoveil-fuzz-bank)
[ "$kind" = own-folder ] || kept+=("$killed")
expected=$(printf '%s\n' "${kept[@]}" | sort | tr '\n' ' ')
if [ "$left" != "$expected" ]; then
    echo "FAIL: the temporary folder holds [$left], expected [$expected]"
    exit 1
fi
echo "the run left nothing behind"
