#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
# Usage: scripts/test.sh [--sanitize]   (BUILD_DIR overrides the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SANITIZE=OFF
if [[ "${1:-}" == "--sanitize" ]]; then
    SANITIZE=ON
fi
BUILD_DIR=${BUILD_DIR:-$ROOT/build/test-$( [[ $SANITIZE == ON ]] && echo asan || echo rel )}

# shellcheck source=scripts/deps.sh
source "$ROOT/scripts/deps.sh"
vornix_install_deps

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_SANITIZE=$SANITIZE
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600
