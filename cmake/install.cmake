# Install rules: the library with its SONAME links, the header, the tool, a
# CMake package (ZelMp4Metadata::ZelMp4Metadata) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(ZEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelMp4Metadata)

install(TARGETS ZelMp4Metadata EXPORT ZelMp4MetadataTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET zelmp4)
  # The tool finds the library beside it under any prefix: bin/../lib.
  file(RELATIVE_PATH tool_to_lib
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(zelmp4 PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_lib}")
  install(TARGETS zelmp4 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT ZelMp4MetadataTargets
  NAMESPACE ZelMp4Metadata::
  DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZelMp4MetadataConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelMp4MetadataConfig.cmake
  INSTALL_DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})
# A program written against 1.x builds against any later 1.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelMp4MetadataConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZelMp4MetadataConfig.cmake
  ${PROJECT_BINARY_DIR}/ZelMp4MetadataConfigVersion.cmake
  DESTINATION ${ZEL_CMAKE_PACKAGE_DIR})

# The pkg-config file is written when installing, so that it names the prefix
# really installed to (cmake --install --prefix, or the package's /usr).
set(ZEL_PC_FILE ${PROJECT_BINARY_DIR}/zelmp4metadata.pc)
install(CODE "
  set(ZEL_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/zelmp4metadata.pc.in\")
  set(ZEL_PC_FILE \"${ZEL_PC_FILE}\")
  set(ZEL_PC_VERSION \"${PROJECT_VERSION}\")
  set(ZEL_PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(ZEL_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(ZEL_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/write_pkg_config.cmake\")")
install(FILES ${ZEL_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# libzelmp4, the handle-based API: a package of its own (zelmp4::zelmp4,
# zelmp4.pc), so that its Debian -dev package holds all of it.
if(TARGET libzelmp4)
  set(ZEL_PUBLIC_API_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelmp4)
  install(TARGETS libzelmp4 EXPORT zelmp4Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/zelmp4/zelmp4.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelmp4)
  install(EXPORT zelmp4Targets NAMESPACE zelmp4:: DESTINATION ${ZEL_PUBLIC_API_PACKAGE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zelmp4Config.cmake.in
    ${PROJECT_BINARY_DIR}/zelmp4Config.cmake
    INSTALL_DESTINATION ${ZEL_PUBLIC_API_PACKAGE_DIR})
  get_target_property(ZEL_PUBLIC_API_VERSION libzelmp4 VERSION)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/zelmp4ConfigVersion.cmake
    VERSION ${ZEL_PUBLIC_API_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/zelmp4Config.cmake ${PROJECT_BINARY_DIR}/zelmp4ConfigVersion.cmake
    DESTINATION ${ZEL_PUBLIC_API_PACKAGE_DIR})
  set(ZEL_PUBLIC_API_PC_FILE ${PROJECT_BINARY_DIR}/zelmp4.pc)
  install(CODE "
    set(ZEL_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/zelmp4.pc.in\")
    set(ZEL_PC_FILE \"${ZEL_PUBLIC_API_PC_FILE}\")
    set(ZEL_PC_VERSION \"${ZEL_PUBLIC_API_VERSION}\")
    set(ZEL_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(ZEL_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/write_pkg_config.cmake\")")
  install(FILES ${ZEL_PUBLIC_API_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
