# Tests of the util subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/util/KavrelErrorTest.cpp
    tests/util/BufferedStreamTest.cpp
    tests/util/FastCharStreamTest.cpp
    tests/util/FileReaderTest.cpp
    tests/util/ReaderTest.cpp
)
