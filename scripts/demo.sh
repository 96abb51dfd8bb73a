#!/usr/bin/env bash
# The main job from a shell: builds the vornix tool, indexes a real folder of text, and
# shows the index, its most frequent terms and the top hits of a query.
#
#   scripts/demo.sh [FOLDER]     (default /usr/share/doc; BUILD_DIR overrides build/demo,
#                                 QUERY the query, default 'free software license')
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
FOLDER=${1:-/usr/share/doc}
BUILD_DIR=${BUILD_DIR:-$ROOT/build/demo}
INDEX=$BUILD_DIR/index
QUERY=${QUERY:-free software license}

# shellcheck source=scripts/deps.sh
source "$ROOT/scripts/deps.sh"
vornix_install_deps

echo "== building the tool" >&2
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DVORNIX_BUILD_TESTS=OFF \
    -DVORNIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)" --target vornix-cli >/dev/null
VORNIX=$BUILD_DIR/tools/vornix

echo "== vornix index --create $INDEX $FOLDER" >&2
"$VORNIX" index --create "$INDEX" "$FOLDER" 2> >(grep -v '^skipped ' >&2)

echo "== vornix info $INDEX" >&2
"$VORNIX" info "$INDEX" | grep -v '^  _'

echo "== vornix terms $INDEX contents --top 20" >&2
"$VORNIX" terms "$INDEX" contents --top 20

echo "== vornix search $INDEX '$QUERY' --limit 10" >&2
"$VORNIX" search "$INDEX" "$QUERY" --limit 10
