# Sources of the analysis subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/analysis/Analyzer.cpp
    src/vornix/analysis/Token.cpp
    src/vornix/analysis/TokenStream.cpp
)
