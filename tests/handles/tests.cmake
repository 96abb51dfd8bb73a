# Tests of the handles subsystem.
list(APPEND VORNIX_TEST_SOURCES
    tests/handles/HxAnalysisHandlesTest.cpp
    tests/handles/HxIndexCheckerTest.cpp
    tests/handles/HxSharedDataTest.cpp
    tests/handles/HxStringTest.cpp
    tests/handles/IndexHandlesTest.cpp
    tests/handles/QueryHandlesTest.cpp
    tests/handles/ResultHandlesTest.cpp
    tests/handles/SearchHandlesTest.cpp
)
