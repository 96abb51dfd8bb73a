# Tests beyond the unit suite.
if(NOT VORNIX_SANITIZE)
    # An installed copy, as hosts and the tool use it.
    set(VORNIX_INSTALL_CHECK ${CMAKE_BINARY_DIR}/install-check)
    add_test(NAME install.copy COMMAND bash -c
        "rm -rf \"$0\" && \"$1\" --install \"$2\" --prefix \"$0\" >/dev/null"
        ${VORNIX_INSTALL_CHECK}/prefix ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
    set_tests_properties(install.copy PROPERTIES FIXTURES_SETUP vornix_installed)
    add_test(NAME install.consumer COMMAND bash ${CMAKE_SOURCE_DIR}/tests/consumer/check-prefix.sh
        ${VORNIX_INSTALL_CHECK}/prefix ${VORNIX_INSTALL_CHECK}/consumer ${BUILD_SHARED_LIBS})
    set_tests_properties(install.consumer PROPERTIES FIXTURES_REQUIRED vornix_installed)
    if(BUILD_SHARED_LIBS)
        add_test(NAME install.exports COMMAND bash ${CMAKE_SOURCE_DIR}/tests/consumer/check-exports.sh
            ${CMAKE_SOURCE_DIR} ${VORNIX_INSTALL_CHECK}/prefix ${PROJECT_VERSION})
        set_tests_properties(install.exports PROPERTIES FIXTURES_REQUIRED vornix_installed)
    endif()
endif()
if(NOT VORNIX_SANITIZE AND BUILD_SHARED_LIBS)
    # The Debian packages, unpacked into a scratch root.
    find_program(VORNIX_DPKG_DEB dpkg-deb)
    find_program(VORNIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(VORNIX_DPKG_DEB AND VORNIX_DPKG_SHLIBDEPS)
        add_test(NAME install.debian COMMAND bash ${CMAKE_SOURCE_DIR}/tests/consumer/check-debian.sh
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/debian-check)
    else()
        message(WARNING "dpkg-deb or dpkg-shlibdeps missing: the Debian package test is left out")
    endif()
endif()
