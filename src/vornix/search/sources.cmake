# Sources of the search subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/search/DefaultSimilarity.cpp
    src/vornix/search/Explanation.cpp
    src/vornix/search/Similarity.cpp
)
