#!/bin/sh
# Installs the build in $1 into a fresh prefix under $2, then builds and
# runs the consumer twice: with find_package and with pkg-config.
set -eu
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libkelvara.so' | head -n 1)")

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c99 -Wall -Wextra -Werror "$here/consumer.c" \
    $(pkg-config --cflags --libs kelvara) -o "$work/consumer-pkgconfig"
LD_LIBRARY_PATH=$libdir "$work/consumer-pkgconfig"
