#!/usr/bin/env bash
# Checks an installed copy of vornix, as a host finds it: builds the consumer with CMake's
# find_package and with pkg-config (shared and static), runs each, and runs the installed
# tool from its place. Usage: check-prefix.sh PREFIX WORK_DIR SHARED(ON|OFF)
set -euo pipefail
PREFIX=$1
WORK=$2
SHARED=$3
SOURCE=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$WORK"
mkdir -p "$WORK"

LIBDIR=$(dirname "$(find "$PREFIX" -name vornix.pc -path '*/pkgconfig/*' | head -n 1)")
[[ -n $LIBDIR && $LIBDIR != . ]] || fail "no vornix.pc under $PREFIX"
LIBDIR=$(dirname "$LIBDIR")

# Public headers only.
[[ -f $PREFIX/include/vornix/vornix.h && -f $PREFIX/include/vornix/core.h ]] ||
    fail "umbrella headers not installed"
for internal in index/DocumentBuffer.h util/StreamCloser.h index/SegmentMerger.h; do
    [[ ! -e $PREFIX/include/vornix/$internal ]] || fail "internal header $internal installed"
done

# find_package, shared and static.
cmake -S "$SOURCE" -B "$WORK/cmake" -DCMAKE_PREFIX_PATH="$PREFIX" >"$WORK/cmake.log" 2>&1 ||
    { cat "$WORK/cmake.log"; fail "consumer configure"; }
cmake --build "$WORK/cmake" >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "consumer build"; }
"$WORK/cmake/consumer" "$WORK/index-cmake" || fail "find_package consumer"
"$WORK/cmake/consumer_static" "$WORK/index-static" || fail "static find_package consumer"

# pkg-config, shared (when built) and static.
export PKG_CONFIG_PATH=$LIBDIR/pkgconfig
CXX=${CXX:-c++}
# shellcheck disable=SC2046
$CXX -std=c++17 -o "$WORK/consumer-pc" "$SOURCE/main.cpp" $(pkg-config --cflags --libs vornix) ||
    fail "pkg-config build"
# shellcheck disable=SC2046
$CXX -std=c++17 -o "$WORK/consumer-pc-static" "$SOURCE/main.cpp" $(pkg-config --cflags vornix) \
    $(pkg-config --static --libs vornix | sed 's/-lvornix\b/-l:libvornix.a/') ||
    fail "pkg-config static build"
LD_LIBRARY_PATH=$LIBDIR "$WORK/consumer-pc" "$WORK/index-pc" || fail "pkg-config consumer"
"$WORK/consumer-pc-static" "$WORK/index-pc-static" || fail "static pkg-config consumer"
if [[ $SHARED == ON ]]; then
    for program in "$WORK/cmake/consumer" "$WORK/consumer-pc"; do
        grep -q 'NEEDED.*\[libvornix\.so\.0\]' <<<"$(readelf -d "$program")" ||
            fail "$program does not link libvornix.so.0"
    done
fi
if grep -q 'libvornix\.so' <<<"$(readelf -d "$WORK/cmake/consumer_static")"; then
    fail "static consumer links the shared library"
fi

# The installed tool starts from its place and reads an index the consumer wrote; the man
# page lies beside it.
if [[ -x $PREFIX/bin/vornix ]]; then
    grep -q $'\thosts$' <<<"$(env -u LD_LIBRARY_PATH "$PREFIX/bin/vornix" terms "$WORK/index-cmake" body)" ||
        fail "installed tool"
    MAN=$PREFIX/share/man/man1/vornix.1
    [[ -f $MAN ]] || fail "man page not installed"
    for command in $("$PREFIX/bin/vornix" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 {print $1}'); do
        grep -qx "\.SS vornix $command" "$MAN" || fail "man page lacks vornix $command"
    done
fi
echo "installed copy in $PREFIX: OK"
