# Tests of the search subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/search/BooleanQueryTest.cpp
    tests/search/ConstantScoreQueryTest.cpp
    tests/search/ExplanationTest.cpp
    tests/search/FieldCacheTest.cpp
    tests/search/FieldSortedHitQueueTest.cpp
    tests/search/FilterTest.cpp
    tests/search/HighlighterTest.cpp
    tests/search/HitsTest.cpp
    tests/search/IndexSearcherSortTest.cpp
    tests/search/IndexSearcherTest.cpp
    tests/search/MultiSearcherTest.cpp
    tests/search/PhraseQueryTest.cpp
    tests/search/SearchConcurrencyTest.cpp
    tests/search/SimilarityTest.cpp
    tests/search/SuggesterTest.cpp
    tests/search/TermExpansionTest.cpp
    tests/search/TermQueryTest.cpp
)
