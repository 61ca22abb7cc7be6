#!/bin/sh
# Runs a Windows program under Wine with a prefix of the build folder's own,
# created on first use. Used as CMAKE_CROSSCOMPILING_EMULATOR.
prefix_parent=$PWD
while [ ! -f "$prefix_parent/CMakeCache.txt" ] && [ "$prefix_parent" != / ]; do
    prefix_parent=$(dirname "$prefix_parent")
done
export WINEPREFIX="$prefix_parent/wineprefix"
export HOME="${HOME:-$prefix_parent}"
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The first use creates the prefix, once: tests started side by side
# (ctest --parallel) wait on the lock instead of each starting to build it,
# which makes one of them fail. The marker says the prefix is complete.
ready="$WINEPREFIX/.kelvara-ready"
if [ ! -f "$ready" ]; then
    (
        flock 9
        if [ ! -f "$ready" ]; then
            wineboot --init >/dev/null 2>&1
            wineserver -w
            touch "$ready"
        fi
    ) 9>"$prefix_parent/wineprefix.lock"
fi
exec wine "$@"
