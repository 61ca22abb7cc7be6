#!/bin/sh
# The Python package as a user installs it: a fresh virtual environment
# over Debian's Python and its NumPy, SciPy, pandas, Dask and pytest, pip
# install of the source tree (no index), then the package's tests against
# the one-call module. Then a wheel built from the tree: tagged
# py3-none-<platform>, installed into a second fresh environment, where the
# tests run again. The package's build of the series library runs in
# BUILD, the test run's own build of it, where it is already up to date.
# The package's version must be VERSION, the header's.
#   usage: python_package.sh SOURCE WORK MODULE BUILD VERSION
set -eu
source=$1 work=$2 module=$3 build=$4 version=$5
rm -rf "$work"
export KELVARA_CMAKE_BUILD_DIR=$build
# Runs the package's tests with the Python of the environment VENV, outside the source tree.
run_tests() {
    installed=$("$1/bin/python" -c "import kelvara; print(kelvara.__file__)")
    case "$installed" in
        "$1/"*) ;;
        *) echo "kelvara imported from $installed, not from $1" >&2; exit 1 ;;
    esac
    (cd "$work" && KELVARA_MODULE=$module "$1/bin/python" -m pytest -q -p no:cacheprovider \
        "$source/bindings/python/tests")
}

/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --no-build-isolation "$source"
package_version=$("$work/venv/bin/python" -c "import kelvara; print(kelvara.__version__)")
metadata_version=$("$work/venv/bin/pip" show kelvara | sed -n 's/^Version: //p')
if [ "$package_version" != "$version" ] || [ "$metadata_version" != "$version" ]; then
    echo "kelvara.__version__ $package_version, metadata $metadata_version, header $version" >&2
    exit 1
fi
run_tests "$work/venv"

"$work/venv/bin/pip" wheel --quiet --no-index --no-build-isolation --no-deps \
    --wheel-dir "$work/wheel" "$source"
platform=$("$work/venv/bin/python" -c \
    "import sysconfig; print(sysconfig.get_platform().replace('-', '_').replace('.', '_'))")
wheel=$work/wheel/kelvara-$version-py3-none-$platform.whl
if [ ! -f "$wheel" ]; then
    echo "expected $wheel; built: $(ls "$work/wheel")" >&2
    exit 1
fi
/usr/bin/python3 -m venv --system-site-packages "$work/wheel-venv"
"$work/wheel-venv/bin/pip" install --quiet --no-index "$wheel"
run_tests "$work/wheel-venv"
