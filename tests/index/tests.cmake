# Tests of the index subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/index/CompoundFileTest.cpp
)
