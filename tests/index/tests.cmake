# Tests of the index subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/index/CompoundFileTest.cpp
    tests/index/DocumentWriterTest.cpp
    tests/index/FieldInfosTest.cpp
    tests/index/FieldsReaderTest.cpp
    tests/index/SegmentInfosTest.cpp
    tests/index/TermInfosTest.cpp
    tests/index/TermTest.cpp
    tests/index/TermVectorsTest.cpp
)
