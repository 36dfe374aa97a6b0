# CPack's settings shared by the archives made from a build. The Debian
# packages are not made here but by scripts/build-debs.sh from
# packaging/debian: a library package named after its SONAME, a development
# package and a tool package, which lintian accepts and CPack's DEB
# generator cannot make (changelogs, symbols file, ldconfig trigger,
# hardening).
set(CPACK_PACKAGE_NAME ZelMp4Metadata)
set(CPACK_PACKAGE_VENDOR "The ZelMp4Metadata developers")
set(CPACK_PACKAGE_CONTACT "The ZelMp4Metadata developers <developers@zelmp4metadata.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
# cpack -G DEB would make one package that lintian refuses; say where the
# real ones come from instead.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator_check.cmake)
include(CPack)
