# Tests of the analysis subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/analysis/AnalyzerFailureTest.cpp
    tests/analysis/FastCharClassTest.cpp
    tests/analysis/SimpleAnalyzersTest.cpp
    tests/analysis/SnowballTest.cpp
    tests/analysis/StandardTokenizerTest.cpp
    tests/analysis/TokenTest.cpp
)
