# Sources of the search subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/search/BooleanClause.cpp
    src/vornix/search/BooleanQuery.cpp
    src/vornix/search/BooleanScorer.cpp
    src/vornix/search/ConjunctionScorer.cpp
    src/vornix/search/DefaultSimilarity.cpp
    src/vornix/search/Explanation.cpp
    src/vornix/search/FieldDoc.cpp
    src/vornix/search/Filter.cpp
    src/vornix/search/HitQueue.cpp
    src/vornix/search/Hits.cpp
    src/vornix/search/IndexSearcher.cpp
    src/vornix/search/Query.cpp
    src/vornix/search/Scorer.cpp
    src/vornix/search/Searchable.cpp
    src/vornix/search/Similarity.cpp
    src/vornix/search/Sort.cpp
    src/vornix/search/TermQuery.cpp
    src/vornix/search/TermScorer.cpp
    src/vornix/search/TopDocs.cpp
)
