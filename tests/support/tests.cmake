# Helpers shared by the tests.
list(APPEND VORNIX_TEST_SOURCES
    tests/support/AllocationFaults.cpp
    tests/support/FaultyDirectory.cpp
    tests/support/IndexBuilder.cpp
    tests/support/ScratchFolder.cpp
    tests/support/TestSeed.cpp
)
