# Tests of the util subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/util/ArraysTest.cpp
    tests/util/BitSetTest.cpp
    tests/util/BufferedStreamTest.cpp
    tests/util/CharClassTest.cpp
    tests/util/EquatorsTest.cpp
    tests/util/FastCharStreamTest.cpp
    tests/util/FileReaderTest.cpp
    tests/util/InternTest.cpp
    tests/util/KavrelErrorTest.cpp
    tests/util/Md5Test.cpp
    tests/util/MiscTest.cpp
    tests/util/PriorityQueueTest.cpp
    tests/util/ReaderTest.cpp
    tests/util/StringBufferTest.cpp
    tests/util/ThreadLocalTest.cpp
    tests/util/VoidListTest.cpp
    tests/util/VoidMapTest.cpp
    tests/util/VornixBaseTest.cpp
)
