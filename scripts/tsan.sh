#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer and runs the tests that use threads; any data
# race the sanitizer sees fails the run. A new test that starts threads joins FILTER (a test
# whose name holds "Concurren" is in it already). With --tool, the command-line tool is
# built the same way too and its indexing on several threads (batches, an interrupted run,
# killed writers) is run by the tool's scripts; a race it sees fails the command it ends.
# Usage: scripts/tsan.sh [--tool] [GTEST_FILTER]   (BUILD_DIR overrides build/tsan; JOBS the
# build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
TOOL=0
if [[ "${1:-}" == "--tool" ]]; then
    TOOL=1
    shift
fi
BUILD_DIR=${BUILD_DIR:-$ROOT/build/tsan}
FILTER=${1:-'*Concurren*:ThreadLocal*:InternTest.Threads*:VornixBaseTest.*Concurrent*:CachingWrapperFilterTest.Threads*:DirectoryContractTest/*.*Threads*:DirectoryContractTest/*.ReadersSeeWholeVersions*:IndexWriterRun*:LargeDictionaryTest.*SeveralThreads*:IndexCheckerTest.CheckBesideAWriter*:AnalyzerFailureTest.*SeveralThreads:ParseAndSearchTest.Threads*:*MergerThreads*:MergerModel.*SeveralThreads*'}

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_SANITIZE_THREAD=ON \
    -DVORNIX_BUILD_BENCH=OFF -DVORNIX_BUILD_TOOL=OFF
cmake --build "$BUILD_DIR" -j "${JOBS:-6}" --target vornix_tests
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$BUILD_DIR/vornix_tests" --gtest_filter="$FILTER"

if ((TOOL)); then
    cmake -S "$ROOT" -B "$BUILD_DIR-tool" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORNIX_SANITIZE_THREAD=ON -DVORNIX_BUILD_BENCH=OFF -DVORNIX_BUILD_TESTS=OFF \
        -DVORNIX_BUILD_REMOTE=OFF -DVORNIX_BUILD_PYTHON=OFF
    cmake --build "$BUILD_DIR-tool" -j "${JOBS:-6}" --target vornix-cli
    for script in batches killed-writer; do
        echo "tool: $script.sh"
        TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
            bash "$ROOT/tests/tools/$script.sh" "$BUILD_DIR-tool/tools/vornix"
    done
fi
