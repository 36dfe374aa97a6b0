# The source archive (cpack --config CPackSourceConfig.cmake in the build
# dir): ZelMp4Metadata-VERSION.tar.gz, the source tree as it is kept, without
# version control, build folders or what tests and fuzzing leave behind (the
# same list as .gitignore and bindings/python/.gitignore). The patterns are
# anchored at the source folder, so that a source tree below a folder named
# "build" is still packed.
# The patterns are written into CPackSourceConfig.cmake and read back, which
# would take a backslash as an escape: each special character of the source
# folder's path stands in a bracket expression instead.
string(REGEX REPLACE "([+.*()^$?|])" "[\\1]" zel_source_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ZelMp4Metadata-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES
  "^${zel_source_pattern}/[.]git(/|$)"
  "^${zel_source_pattern}/build[^/]*(/|$)"
  "^${zel_source_pattern}/out[^/]*(/|$)"
  "^${zel_source_pattern}/fuzz/corpus-work[^/]*(/|$)"
  "^${zel_source_pattern}/bench/work[^/]*(/|$)"
  "^${zel_source_pattern}/(fuzz-[^/]*[.]log|crash-|leak-|timeout-|oom-|slow-unit-)[^/]*$"
  "^${zel_source_pattern}/bindings/python/(build|[^/]*[.]egg-info)(/|$)"
  "^${zel_source_pattern}/bindings/python/zelmp4/_installed_version[.]py$"
  "/(__pycache__|[.]pytest_cache)(/|$)"
  "[.]swp$")
