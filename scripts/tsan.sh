#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer and runs the tests that use threads; any data
# race the sanitizer sees fails the run. A new test that starts threads joins FILTER (a test
# whose name holds "Concurren" is in it already).
# Usage: scripts/tsan.sh [GTEST_FILTER]   (BUILD_DIR overrides build/tsan; JOBS the build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build/tsan}
FILTER=${1:-'*Concurren*:ThreadLocal*:InternTest.Threads*:VornixBaseTest.*Concurrent*:CachingWrapperFilterTest.Threads*:DirectoryContractTest/*.*Threads*:DirectoryContractTest/*.ReadersSeeWholeVersions*:IndexWriterRun*:LargeDictionaryTest.*SeveralThreads*:IndexCheckerTest.CheckBesideAWriter*:AnalyzerFailureTest.*SeveralThreads:ParseAndSearchTest.Threads*'}

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_SANITIZE_THREAD=ON \
    -DVORNIX_BUILD_BENCH=OFF -DVORNIX_BUILD_TOOL=OFF
cmake --build "$BUILD_DIR" -j "${JOBS:-6}" --target vornix_tests
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$BUILD_DIR/vornix_tests" --gtest_filter="$FILTER"
