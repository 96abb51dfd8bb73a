# Tests of the store subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/store/DirectoryContractTest.cpp
    tests/store/FSDirectoryTest.cpp
    tests/store/IndexStreamTest.cpp
    tests/store/LockTest.cpp
    tests/store/MappedReadingTest.cpp
    tests/store/RAMDirectoryTest.cpp
)
