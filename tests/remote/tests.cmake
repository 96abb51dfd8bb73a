# The remote searchable against shard services in processes of their own.
if(TARGET vornix_remote AND TARGET vornix-cli)
    add_executable(vornix_remote_tests
        ${CMAKE_CURRENT_LIST_DIR}/RemoteSearchableTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../support/IndexBuilder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../support/ScratchFolder.cpp)
    target_include_directories(vornix_remote_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(vornix_remote_tests PRIVATE vornix_remote vornix_static GTest::gtest
        GTest::gtest_main stemmer)
    add_dependencies(vornix_remote_tests vornix-cli)
    include(GoogleTest)
    gtest_discover_tests(vornix_remote_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VORNIX_TOOL=$<TARGET_FILE:vornix-cli>" TIMEOUT 120)
endif()

# `vornix search --remote` end to end, with shard services of the tool on loopback ports.
if(TARGET vornix_remote AND TARGET vornix-cli)
    add_test(NAME tool.remote-search
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/remote-search.sh $<TARGET_FILE:vornix-cli>)
    set_tests_properties(tool.remote-search PROPERTIES TIMEOUT 120)
endif()
