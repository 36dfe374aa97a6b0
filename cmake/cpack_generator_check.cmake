# Read by cpack for each generator it runs.
if(CPACK_GENERATOR STREQUAL "DEB")
  message(FATAL_ERROR "The Debian packages are built by scripts/build-debs.sh OUT_DIR, not by cpack -G DEB.")
endif()
