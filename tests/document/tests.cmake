# Tests of the document subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/document/DocumentTest.cpp
    tests/document/FieldTest.cpp
)
