# Tests of the search subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/search/SimilarityTest.cpp
)
