# Test sources, one list per subsystem.
foreach(sub IN ITEMS support util analysis store document index search queryparser handles tools remote)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${sub}/tests.cmake)
        include(${CMAKE_CURRENT_LIST_DIR}/${sub}/tests.cmake)
    endif()
endforeach()
