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
    tries=0
    while ! test -f "$prefix/system.reg"; do
        tries=$((tries + 1))
        rm -rf "$prefix"
        mkdir -p "$prefix"
        # Without 32-bit wine, wineboot complains of what it cannot start
        # and still makes the prefix.
        "$wine" wineboot -i </dev/null >"$prefix.log" 2>&1 || echo "wineboot: status $?" >>"$prefix.log"
        # The registry reaches the prefix only when the server that wineboot
        # started exits, seconds later.
        "$server" -w 2>/dev/null || true
        if ! test -f "$prefix/system.reg"; then
            echo "no prefix made (try $tries):"
            cat "$prefix.log"
            # A first wine, beside another starting, has been seen to end at
            # once without a word: the tool has not run yet, so try again.
            test "$tries" -lt 3 || exit 1
        fi
    done
    # Detached from the test's output, which ctest waits to see closed.
    "$server" -p </dev/null >/dev/null 2>&1 || true ;;
stop)
    "$server" -k 2>/dev/null || true ;;
esac
