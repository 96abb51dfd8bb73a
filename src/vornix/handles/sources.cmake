# Sources of the handles subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/handles/HxAnalyzer.cpp
    src/vornix/handles/HxDocument.cpp
    src/vornix/handles/HxField.cpp
    src/vornix/handles/HxFileReader.cpp
    src/vornix/handles/HxIndexReader.cpp
    src/vornix/handles/HxIndexWriter.cpp
    src/vornix/handles/HxKeywordAnalyzer.cpp
    src/vornix/handles/HxPerFieldAnalyzerWrapper.cpp
    src/vornix/handles/HxReader.cpp
    src/vornix/handles/HxSimpleAnalyzer.cpp
    src/vornix/handles/HxStandardTokenizer.cpp
    src/vornix/handles/HxStopAnalyzer.cpp
    src/vornix/handles/HxString.cpp
    src/vornix/handles/HxStringReader.cpp
    src/vornix/handles/HxTerm.cpp
    src/vornix/handles/HxToken.cpp
    src/vornix/handles/HxTokenStream.cpp
    src/vornix/handles/HxWhitespaceAnalyzer.cpp
)
