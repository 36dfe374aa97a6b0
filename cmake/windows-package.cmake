# What a Windows host gets, and its release archive (cpack -G ZIP in the
# build dir): ZelMp4Metadata-VERSION-win32.zip or -win64.zip with the module,
# its import libraries for MinGW and for Microsoft's link.exe, the export
# table as a .def for lib.exe, the header, its HTML reference (docs/), the
# tool (x64 only), LICENSE and a README for Windows hosts; and the same for
# libzelmp4 (zelmp4.dll), with the source of its .NET binding.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZEL_WINDOWS_ARCH win64)
  set(ZEL_WINDOWS_ARCH_TEXT "64-bit, x64")
  set(zel_lld_machine x64)
else()
  set(ZEL_WINDOWS_ARCH win32)
  set(ZEL_WINDOWS_ARCH_TEXT "32-bit, x86")
  set(zel_lld_machine x86)
endif()

# The .def in lib.exe's own terms, the names exactly as the export table
# carries them. The module is linked with the MinGW form (src/api), whose
# 32-bit lines read "name@N == _name@N"; lib.exe takes "_name@N" as it
# stands, since a decorated name is imported by its full name.
set(ZEL_WINDOWS_DEF ${PROJECT_BINARY_DIR}/ZelMp4Metadata.def)
if(ZEL_WINDOWS_ARCH STREQUAL win64)
  set(zel_link_def ${PROJECT_SOURCE_DIR}/src/api/ZelMp4Metadata-x64.def)
  configure_file(${zel_link_def} ${ZEL_WINDOWS_DEF} COPYONLY)
else()
  set(zel_link_def ${PROJECT_SOURCE_DIR}/src/api/ZelMp4Metadata.def)
  file(STRINGS ${zel_link_def} zel_def_lines REGEX "^[ \t]+[^; \t].*==")
  set(zel_def_text "; The 32-bit export table: each __stdcall function under its decorated name.\n")
  string(APPEND zel_def_text "LIBRARY ZelMp4Metadata.dll\nEXPORTS\n")
  foreach(line IN LISTS zel_def_lines)
    string(REGEX REPLACE "^.*==[ \t]*([^ \t]+)[ \t]*$" "    \\1\n" export_line "${line}")
    string(APPEND zel_def_text "${export_line}")
  endforeach()
  file(GENERATE OUTPUT ${ZEL_WINDOWS_DEF} CONTENT "${zel_def_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zel_link_def})
endif()

# The import library for link.exe in its own short format, made from that
# .def by lld-link as lib.exe would make it. MinGW's dlltool writes import
# objects without the safe exception handler mark, which a 32-bit link.exe
# with /SAFESEH (Visual Studio's default) rejects.
find_program(ZEL_LLD_LINK NAMES lld-link lld-link-14)
set(ZEL_WINDOWS_MSVC_LIB ${PROJECT_BINARY_DIR}/ZelMp4Metadata.lib)
if(ZEL_LLD_LINK)
  add_custom_command(OUTPUT ${ZEL_WINDOWS_MSVC_LIB}
    COMMAND ${ZEL_LLD_LINK} /nologo /machine:${zel_lld_machine} /def:${ZEL_WINDOWS_DEF}
            /out:${ZEL_WINDOWS_MSVC_LIB}
    DEPENDS ${ZEL_WINDOWS_DEF} ${zel_link_def}
    COMMENT "Making ZelMp4Metadata.lib for link.exe"
    VERBATIM)
  add_custom_target(zelmp4_msvc_import_library ALL DEPENDS ${ZEL_WINDOWS_MSVC_LIB})
else()
  message(WARNING "lld-link not found (Debian package lld): the package will lack ZelMp4Metadata.lib")
endif()

install(TARGETS ZelMp4Metadata
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib
  PUBLIC_HEADER DESTINATION include)
install(FILES ${ZEL_WINDOWS_DEF} DESTINATION lib)
if(ZEL_LLD_LINK)
  install(FILES ${ZEL_WINDOWS_MSVC_LIB} DESTINATION lib)
endif()
# libzelmp4 beside it: its DLL, both import libraries and its .def (plain
# names, cdecl on both architectures), and its header.
set(ZEL_PUBLIC_API_DEF ${PROJECT_SOURCE_DIR}/src/zelmp4/zelmp4.def)
set(ZEL_PUBLIC_API_MSVC_LIB ${PROJECT_BINARY_DIR}/zelmp4.lib)
if(ZEL_LLD_LINK)
  add_custom_command(OUTPUT ${ZEL_PUBLIC_API_MSVC_LIB}
    COMMAND ${ZEL_LLD_LINK} /nologo /machine:${zel_lld_machine} /def:${ZEL_PUBLIC_API_DEF}
            /out:${ZEL_PUBLIC_API_MSVC_LIB}
    DEPENDS ${ZEL_PUBLIC_API_DEF}
    COMMENT "Making zelmp4.lib for link.exe"
    VERBATIM)
  add_custom_target(zelmp4_public_api_msvc_import_library ALL DEPENDS ${ZEL_PUBLIC_API_MSVC_LIB})
  install(FILES ${ZEL_PUBLIC_API_MSVC_LIB} DESTINATION lib)
endif()
install(TARGETS libzelmp4 RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${ZEL_PUBLIC_API_DEF} DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/zelmp4/zelmp4.h DESTINATION include/zelmp4)
# The .NET binding's source, for a .NET program to compile in; it loads
# zelmp4.dll.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/dotnet/src/ DESTINATION dotnet/src FILES_MATCHING PATTERN "*.cs")
install(FILES ${PROJECT_SOURCE_DIR}/bindings/dotnet/README.md DESTINATION dotnet)

if(TARGET zelmp4 AND ZEL_WINDOWS_ARCH STREQUAL win64)
  install(TARGETS zelmp4 RUNTIME DESTINATION bin)
  set(ZEL_WINDOWS_TOOL_LINE "  bin\\zelmp4.exe                  the command-line tool (zelmp4 --help)\n")
else()
  set(ZEL_WINDOWS_TOOL_LINE "")
endif()
set(zel_readme ${PROJECT_BINARY_DIR}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/windows/package-readme.txt ${zel_readme} @ONLY NEWLINE_STYLE CRLF)
install(FILES ${zel_readme} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME ZelMp4Metadata)
set(CPACK_PACKAGE_VENDOR "The ZelMp4Metadata developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ZelMp4Metadata-${PROJECT_VERSION}-${ZEL_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
