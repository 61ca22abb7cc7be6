#!/bin/sh
# Installs the build in $1 into a fresh prefix under $2, then builds and
# runs the consumers of the one-call module and of the series library
# twice: with find_package and with pkg-config. $3 is the version all must
# report.
set -eu
build=$1
work=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libkelvara.so' | head -n 1)")

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/consumer"
LD_LIBRARY_PATH=$libdir "$work/cmake/series_consumer"

# As the README says: pkg-config for the flags, an rpath to find it at run time.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion kelvara)" = "$version" ]
cc -std=c99 -Wall -Wextra -Werror "$here/consumer.c" \
    -DKELVARA_EXPECTED_VERSION="\"$version\"" \
    $(pkg-config --cflags --libs kelvara) -Wl,-rpath,"$libdir" \
    -o "$work/consumer-pkgconfig"
"$work/consumer-pkgconfig"
[ "$(pkg-config --modversion kelvara-series)" = "$version" ]
cc -std=c99 -Wall -Wextra -Werror "$here/series_consumer.c" \
    -DKELVARA_EXPECTED_VERSION="\"$version\"" \
    $(pkg-config --cflags --libs kelvara-series) -Wl,-rpath,"$libdir" \
    -o "$work/series-consumer-pkgconfig"
"$work/series-consumer-pkgconfig"
