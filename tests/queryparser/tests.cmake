# Tests of the queryparser subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/queryparser/LexerTest.cpp
    tests/queryparser/ParseAndSearchTest.cpp
    tests/queryparser/QueryParserTest.cpp
)
