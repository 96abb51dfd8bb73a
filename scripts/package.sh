#!/usr/bin/env bash
# Builds the Debian packages libvornix0, libvornix-dev and vornix-tools.
# Usage: scripts/package.sh [--build-dir DIR] [--output DIR]
#   --build-dir DIR  package an existing build folder (e.g. the test build) instead of
#                    configuring and building build/package with the /usr layout
#   --output DIR     where the .deb files go (default: the build folder's debs/)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=""
OUTPUT=""
while (($# > 0)); do
    case $1 in
        --build-dir) BUILD=$2; shift 2 ;;
        --output) OUTPUT=$2; shift 2 ;;
        *) echo "usage: scripts/package.sh [--build-dir DIR] [--output DIR]" >&2; exit 1 ;;
    esac
done

if [[ -z $BUILD ]]; then
    # shellcheck source=scripts/deps.sh
    source "$ROOT/scripts/deps.sh"
    vornix_install_deps
    BUILD=$ROOT/build/package
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_SHARED_LIBS=ON -DVORNIX_BUILD_TESTS=OFF -DVORNIX_BUILD_BENCH=OFF
    cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)"
fi
OUTPUT=${OUTPUT:-$BUILD/debs}
mkdir -p "$OUTPUT"
OUTPUT=$(cd "$OUTPUT" && pwd)
rm -f "$OUTPUT"/*.deb
(cd "$BUILD" && cpack -G DEB -B "$OUTPUT" >"$OUTPUT/cpack.log" 2>&1) ||
    { cat "$OUTPUT/cpack.log" >&2; echo "package.sh: cpack failed" >&2; exit 2; }
rm -rf "$OUTPUT/_CPack_Packages"
ls "$OUTPUT"/*.deb
