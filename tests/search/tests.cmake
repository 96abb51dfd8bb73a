# Tests of the search subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/search/ExplanationTest.cpp
    tests/search/SimilarityTest.cpp
)
