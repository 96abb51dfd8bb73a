# Tests of the analysis subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/analysis/TokenTest.cpp
)
