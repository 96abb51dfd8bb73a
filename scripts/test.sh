#!/usr/bin/env bash
# Installs what is missing, configures, builds (warnings are errors) and runs the whole test
# suite: every test on its own through ctest, then each unit binary whole in a shuffled
# order, so that no test passes only because of what another left behind (or fails
# because of it).
# Usage: scripts/test.sh [--sanitize]   (BUILD_DIR overrides the build folder;
# VORNIX_SHUFFLE_SEED=N replays the order of a failed shuffled run)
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
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_SANITIZE=$SANITIZE \
    -DVORNIX_WERROR=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600

SHUFFLE_SEED=${VORNIX_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
for binary in vornix_tests vornix_tool_tests; do
    if [[ -x $binary ]]; then
        echo "$binary whole, shuffled with seed $SHUFFLE_SEED (VORNIX_SHUFFLE_SEED=$SHUFFLE_SEED replays it)"
        VORNIX_SOURCE_DIR="$ROOT" "./$binary" --gtest_shuffle --gtest_random_seed="$SHUFFLE_SEED" \
            --gtest_brief=1
    fi
done
