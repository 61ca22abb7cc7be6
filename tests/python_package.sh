#!/bin/sh
# The Python package as a user installs it: a fresh virtual environment
# over Debian's Python and its NumPy, SciPy and pytest, pip install of the
# source tree (no index), then the package's tests against the one-call
# module. The package's build of the series library runs in BUILD, the
# test run's own build of it, where it is already up to date.
#   usage: python_package.sh SOURCE WORK MODULE BUILD
set -eu
source=$1 work=$2 module=$3 build=$4
rm -rf "$work"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
KELVARA_CMAKE_BUILD_DIR=$build "$work/venv/bin/pip" install --quiet --no-index \
    --no-build-isolation "$source"
cd "$work"
installed=$("$work/venv/bin/python" -c "import kelvara; print(kelvara.__file__)")
case "$installed" in
    "$work/venv/"*) ;;
    *) echo "kelvara imported from $installed, not from the environment" >&2; exit 1 ;;
esac
KELVARA_MODULE=$module "$work/venv/bin/python" -m pytest -q -p no:cacheprovider \
    "$source/bindings/python/tests"
