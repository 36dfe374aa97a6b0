# The Windows build of zelmp4 (included by tools/CMakeLists.txt): the same
# sources, with the Windows sides of the system calls (tools/windows) and
# SHA-256 from the system's bcrypt.dll in place of the digest computed on Linux. nlohmann/json is
# headers only; the build machine's copy serves, seen alone so that no other
# header of the build machine is found.
list(REMOVE_ITEM tool_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/host_system.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sha256_hex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sha256_digest.cpp)
list(APPEND tool_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/host_system.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/sha256_hex.cpp)

find_path(ZEL_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZEL_NLOHMANN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(zel_json_headers ${CMAKE_CURRENT_BINARY_DIR}/json-headers)
file(MAKE_DIRECTORY ${zel_json_headers})
file(CREATE_LINK ${ZEL_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${zel_json_headers}/nlohmann SYMBOLIC)
add_library(zelmp4_windows_tool_system INTERFACE)
# The sources in tools/windows include the headers beside the others.
target_include_directories(zelmp4_windows_tool_system INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(zelmp4_windows_tool_system SYSTEM INTERFACE ${zel_json_headers})
target_link_libraries(zelmp4_windows_tool_system INTERFACE bcrypt shell32)
# Only system DLLs beside the module: the toolchain's runtime is linked in.
target_link_options(zelmp4_windows_tool_system INTERFACE -static -static-libgcc -static-libstdc++)
set(tool_system_libraries zelmp4_windows_tool_system)
