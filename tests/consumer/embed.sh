#!/bin/sh
# Builds and runs the embedding project (embed/) in $2 against the source
# tree $1, with GoogleTest out of reach; $3 is the version to report. What
# it checks is how the tree is taken in, not its code, which the presets
# build optimised: a Debug build, on all cores, is the quick one.
set -eu
source=$1
work=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake -S "$here/embed" -B "$work" -DKELVARA_SOURCE_DIR="$source" \
    -DKELVARA_EXPECTED_VERSION="$version" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$work" --target consumer --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
"$work/consumer"
