# Sources of the queryparser subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/queryparser/Lexer.cpp
    src/vornix/queryparser/MultiFieldQueryParser.cpp
    src/vornix/queryparser/QueryParser.cpp
    src/vornix/queryparser/QueryParserBase.cpp
    src/vornix/queryparser/QueryToken.cpp
)
