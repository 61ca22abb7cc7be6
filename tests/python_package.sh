#!/bin/sh
# The Python package as a user installs it: a fresh virtual environment
# over Debian's Python and its NumPy, SciPy and pytest, pip install of the
# source tree (no index), then the package's tests against the one-call
# module. The package's build of the series library runs in BUILD, the
# test run's own build of it, where it is already up to date.
# The package's version must be VERSION, the header's.
#   usage: python_package.sh SOURCE WORK MODULE BUILD VERSION
set -eu
source=$1 work=$2 module=$3 build=$4 version=$5
rm -rf "$work"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
KELVARA_CMAKE_BUILD_DIR=$build "$work/venv/bin/pip" install --quiet --no-index \
    --no-build-isolation "$source"
cd "$work"
installed=$("$work/venv/bin/python" -c "import kelvara; print(kelvara.__file__)")
package_version=$("$work/venv/bin/python" -c "import kelvara; print(kelvara.__version__)")
metadata_version=$("$work/venv/bin/pip" show kelvara | sed -n 's/^Version: //p')
if [ "$package_version" != "$version" ] || [ "$metadata_version" != "$version" ]; then
    echo "kelvara.__version__ $package_version, metadata $metadata_version, header $version" >&2
    exit 1
fi
case "$installed" in
    "$work/venv/"*) ;;
    *) echo "kelvara imported from $installed, not from the environment" >&2; exit 1 ;;
esac
KELVARA_MODULE=$module "$work/venv/bin/python" -m pytest -q -p no:cacheprovider \
    "$source/bindings/python/tests"
