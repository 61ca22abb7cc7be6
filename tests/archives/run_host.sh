#!/bin/sh
# Builds one host from an unpacked release archive and runs it.
#   run_host.sh KIND ARCHIVE_DIR ARCH WORK_DIR SOURCE [tools...]
# KIND:
#   mingw       MinGW-w64 C host linked with -lKelvara (ARCH/Kelvara.lib);
#               tools: WINE_RUNNER TRIPLE
#   mingw_def   the same against an import library made by MinGW's dlltool
#               from ARCH/Kelvara.def; tools: WINE_RUNNER TRIPLE
#   msvc        clang-cl and lld-link, no C runtime, against ARCH/Kelvara.lib;
#               tools: WINE_RUNNER CLANG_CL TARGET LLD_LINK LLVM_DLLTOOL MACHINE
#   mingw_series  MinGW-w64 C host of the series library linked with
#               -lKelvaraSeries (ARCH/KelvaraSeries.lib); tools: WINE_RUNNER
#               TRIPLE VERSION (the host checks the header's)
#   linux_c     cc against lib/libkelvara.so with an rpath
#   linux_series  cc with pkg-config kelvara-series from lib/pkgconfig and an
#               rpath; tools: VERSION (the host checks the header's)
#   linux_csharp  SOURCE with share/doc/Kelvara/Kelvara.cs; tools: MCS MONO
set -eu
kind=$1
archive=$2
arch=$3
work=$4
source=$5
shift 5
rm -rf "$work"
mkdir -p "$work"
cd "$work"

case "$kind" in
mingw | mingw_def)
    wine=$1
    triple=$2
    libdir=$archive/$arch
    if [ "$kind" = mingw_def ]; then
        # As the .def says: -k keeps the decorated names as the symbols and
        # imports the undecorated export.
        "$triple-dlltool" -k -d "$archive/$arch/Kelvara.def" -l libKelvara.dll.a
        libdir=$work
    fi
    "$triple-gcc" -std=c99 -Wall -Wextra -Werror -O2 -I "$archive" "$source" \
        -L "$libdir" -lKelvara -o host.exe
    cp "$archive/$arch/Kelvara.dll" .
    "$wine" ./host.exe
    ;;
mingw_series)
    wine=$1
    triple=$2
    version=$3
    "$triple-gcc" -std=c99 -Wall -Wextra -Werror -O2 -I "$archive" \
        -DKELVARA_EXPECTED_VERSION="\"$version\"" "$source" \
        -L "$archive/$arch" -lKelvaraSeries -o host.exe
    cp "$archive/$arch/KelvaraSeries.dll" .
    "$wine" ./host.exe
    ;;
msvc)
    wine=$1
    clang_cl=$2
    target=$3
    lld_link=$4
    dlltool=$5
    machine=$6
    # KERNEL32's one function the host needs, as an import library.
    if [ "$arch" = x86 ]; then exit_process=ExitProcess@4; else exit_process=ExitProcess; fi
    printf 'LIBRARY KERNEL32.dll\nEXPORTS\n    %s\n' "$exit_process" >kernel32.def
    "$dlltool" -m "$machine" -k -d kernel32.def -l kernel32.lib
    # "--": a path that starts with / would read as an option.
    "$clang_cl" --target="$target" /nologo /c /O2 /W4 /WX /GS- /Zl \
        /clang:-ffreestanding -DKELVARA_HOST_NO_CRT -I "$archive" /Fohost.obj -- "$source"
    "$lld_link" /nologo /subsystem:console /entry:hostEntry /nodefaultlib \
        host.obj "$archive/$arch/Kelvara.lib" kernel32.lib /out:host.exe
    cp "$archive/$arch/Kelvara.dll" .
    "$wine" ./host.exe
    echo "MSVC-style host ($arch): all calls returned the documented results"
    ;;
linux_c)
    cc -std=c99 -Wall -Wextra -Werror -O2 -I "$archive/include" "$source" \
        -L "$archive/lib" -lkelvara -Wl,-rpath,"$archive/lib" -o host
    ./host
    ;;
linux_series)
    version=$1
    flags=$(PKG_CONFIG_PATH=$archive/lib/pkgconfig pkg-config --cflags --libs kelvara-series)
    cc -std=c99 -Wall -Wextra -Werror -O2 -DKELVARA_EXPECTED_VERSION="\"$version\"" \
        "$source" $flags -Wl,-rpath,"$archive/lib" -o host
    ./host
    ;;
linux_csharp)
    mcs=$1
    mono=$2
    "$mcs" -nologo -warnaserror -out:client.exe \
        "$archive/share/doc/Kelvara/Kelvara.cs" "$source"
    LD_LIBRARY_PATH=$archive/lib "$mono" client.exe
    ;;
*)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
