# Tests of the analysis subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/analysis/FastCharClassTest.cpp
    tests/analysis/SimpleAnalyzersTest.cpp
    tests/analysis/StandardTokenizerTest.cpp
    tests/analysis/TokenTest.cpp
)
