#!/bin/sh
# The suite's wine: a prefix of its own in the build tree, and one wineserver
# kept running across the scenarios, so that each starts in a fraction of a
# second rather than bringing a server up and down.
#   wine.sh start|stop PREFIX WINE WINESERVER
set -eu
action=$1 prefix=$2 wine=$3 server=$4
export WINEPREFIX="$prefix" WINEDEBUG=-all WINESERVER="$server"
case $action in
start)
    if ! test -f "$prefix/system.reg"; then
        mkdir -p "$prefix"
        # Without 32-bit wine, wineboot complains of what it cannot start
        # and still makes the prefix.
        "$wine" wineboot -i </dev/null >"$prefix.log" 2>&1 || true
        # The registry reaches the prefix only when the server that wineboot
        # started exits, seconds later.
        "$server" -w 2>/dev/null || true
        test -f "$prefix/system.reg" || { cat "$prefix.log"; exit 1; }
    fi
    # Detached from the test's output, which ctest waits to see closed.
    "$server" -p </dev/null >/dev/null 2>&1 || true ;;
stop)
    "$server" -k 2>/dev/null || true ;;
esac
