# Tests beyond the unit suite.
if(NOT VORNIX_SANITIZE)
    add_test(NAME InstallConsumer COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
        -DWORK_DIR=${CMAKE_BINARY_DIR}/consumer-work -P ${CMAKE_SOURCE_DIR}/tests/consumer/run.cmake)
endif()
