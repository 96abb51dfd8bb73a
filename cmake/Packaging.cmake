# Debian packages through CPack (cpack -G DEB in the build folder, or scripts/package.sh):
#   libvornix0      the shared library
#   libvornix-dev   headers, static archive, CMake and pkg-config files
#   vornix-tools    the tool and its man page
# The dependencies on Debian's libraries come from dpkg-shlibdeps; those between the three
# packages are exact versions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornix)
set(CPACK_PACKAGE_VENDOR vornix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "embeddable full-text search library")
set(CPACK_PACKAGE_CONTACT "vornix developers <vornix@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool needs libvornix.so.0, which libvornix0 brings: look for it in the build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VORNIX_DEB_VERSION "${PROJECT_VERSION}-1")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvornix0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "embeddable full-text search library
 vornix keeps an inverted index of documents made of named fields in a folder and
 answers queries: which documents match, how well, in which order. This package holds
 the shared library.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvornix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libvornix0 (= ${VORNIX_DEB_VERSION}), libstemmer-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "embeddable full-text search library - development files
 The headers of the handle and core classes, the static archive, and the CMake package
 and pkg-config files to build hosts of vornix.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vornix-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libvornix0 (= ${VORNIX_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "embeddable full-text search library - command-line tool
 The vornix tool builds, inspects and searches indexes from a shell: text files and
 JSON Lines documents in, hits out.")
include(CPack)
