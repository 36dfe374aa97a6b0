# The Debian package (cpack -G DEB in the build dir): the library, header,
# pkg-config file, CMake package and tool in one package, with its Depends
# worked out by dpkg-shlibdeps from what the binaries link.
set(CPACK_PACKAGE_NAME zelmp4metadata)
set(CPACK_PACKAGE_VENDOR "The ZelMp4Metadata developers")
set(CPACK_PACKAGE_CONTACT "The ZelMp4Metadata developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A shared library with thirteen plain C exports that writes tags, cover art and chapter lists into MP4 and M4A files without touching their media, and reads chapters back; with its header, CMake package, pkg-config file and the zelmp4 command-line tool.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool links the package's own library; shlibdeps finds it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
