#!/bin/sh
# Runs an interface test binary on a virtual display of its own, 1920 x 1080 like a common
# monitor. A random first server number keeps parallel runs from racing for the same one;
# xvfb-run moves on to a free number when it is taken. A caller in namespaces with a folder of X
# sockets of its own adds -nolock in SONOVEIL_XVFB_OPTIONS: the lock files are the machine's.
exec xvfb-run -a -n "$(( 100 + $$ % 4000 ))" -s "-screen 0 1920x1080x24 ${SONOVEIL_XVFB_OPTIONS:-}" "$@"
