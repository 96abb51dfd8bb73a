# Tests of the vornix tool: its parts as unit tests, its commands end to end from a shell.
if(TARGET vornix-cli)
    add_executable(vornix_tool_tests
        ${CMAKE_CURRENT_LIST_DIR}/DocumentBuilderTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FileWalkerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/JsonLinesReaderTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PlainErrorsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RemoteForwardTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RepeatedKeysTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ReplacementMarkerTest.cpp
    )
    # The document builder works on the library's documents.
    target_sources(vornix_tool_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/DocumentBuilder.cpp)
    target_link_libraries(vornix_tool_tests PRIVATE vornix_tool_parts vornix GTest::gtest
        GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(vornix_tool_tests DISCOVERY_TIMEOUT 60)

    # Exit statuses and error reports; needs no index.
    add_test(NAME tool.usage
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/usage.sh $<TARGET_FILE:vornix-cli>)
    # The commands on real indexes, and a writer killed at random moments.
    add_test(NAME tool.commands
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/commands.sh $<TARGET_FILE:vornix-cli>)
    add_test(NAME tool.check
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check.sh $<TARGET_FILE:vornix-cli>)
    add_test(NAME tool.search
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/search.sh $<TARGET_FILE:vornix-cli>)
    add_test(NAME tool.batches
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/batches.sh $<TARGET_FILE:vornix-cli>)
    # A run that fills the file system (skipped where no tmpfs can be mounted).
    add_test(NAME tool.disk-full
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/disk-full.sh $<TARGET_FILE:vornix-cli>)
    # The search service on a loopback port: its JSON API (Debian's Python, whatever
    # python3 comes first on the path).
    add_test(NAME tool.serve-api
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/serve_api.py $<TARGET_FILE:vornix-cli>)
    set_tests_properties(tool.serve-api PROPERTIES TIMEOUT 180)
    # Many clients beside a writer, clients that vanish or dawdle.
    add_test(NAME tool.serve-load
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/serve_load.py $<TARGET_FILE:vornix-cli>)
    set_tests_properties(tool.serve-load PROPERTIES TIMEOUT 240)
    # The search page in headless Chromium; its screenshots stay in the build folder.
    add_test(NAME tool.serve-page
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/serve_page.py $<TARGET_FILE:vornix-cli>
            ${CMAKE_CURRENT_BINARY_DIR}/serve-page)
    set_tests_properties(tool.serve-page PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
    add_test(NAME tool.killed-writer
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/killed-writer.sh $<TARGET_FILE:vornix-cli>)
endif()
