# Tests of the index subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/index/CompoundFileTest.cpp
    tests/index/DocumentBufferTest.cpp
    tests/index/DocumentWriterTest.cpp
    tests/index/FieldInfosTest.cpp
    tests/index/FieldsReaderTest.cpp
    tests/index/FileLayoutTest.cpp
    tests/index/IndexCheckerTest.cpp
    tests/index/IndexFaultTest.cpp
    tests/index/IndexModifierTest.cpp
    tests/index/IndexReaderContractTest.cpp
    tests/index/IndexWriterMemoryTest.cpp
    tests/index/IndexWriterRunsConcurrencyTest.cpp
    tests/index/IndexWriterRunsTest.cpp
    tests/index/IndexWriterTest.cpp
    tests/index/MultiReaderTest.cpp
    tests/index/ReaderFailureTest.cpp
    tests/index/ReaderWriterConcurrencyTest.cpp
    tests/index/SegmentInfosTest.cpp
    tests/index/SegmentDigestTest.cpp
    tests/index/SegmentMergerTest.cpp
    tests/index/SegmentMergerThreadsTest.cpp
    tests/index/SkipTableCacheTest.cpp
    tests/index/TermInfosTest.cpp
    tests/index/TermTest.cpp
    tests/index/TermVectorsTest.cpp
)
