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
exec wine "$@"
