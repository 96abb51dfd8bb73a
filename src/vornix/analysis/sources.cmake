# Sources of the analysis subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/analysis/Analyzer.cpp
    src/vornix/analysis/CharTokenizer.cpp
    src/vornix/analysis/KeywordAnalyzer.cpp
    src/vornix/analysis/KeywordTokenizer.cpp
    src/vornix/analysis/LowerCaseFilter.cpp
    src/vornix/analysis/PerFieldAnalyzerWrapper.cpp
    src/vornix/analysis/SimpleAnalyzer.cpp
    src/vornix/analysis/SnowballAnalyzer.cpp
    src/vornix/analysis/SnowballFilter.cpp
    src/vornix/analysis/StopAnalyzer.cpp
    src/vornix/analysis/StopFilter.cpp
    src/vornix/analysis/Token.cpp
    src/vornix/analysis/TokenStream.cpp
    src/vornix/analysis/WhitespaceAnalyzer.cpp
    src/vornix/analysis/standard/StandardAnalyzer.cpp
    src/vornix/analysis/standard/StandardFilter.cpp
    src/vornix/analysis/standard/StandardTokenizer.cpp
)
