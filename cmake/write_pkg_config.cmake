# Run at install time: fills the pkg-config template with the prefix being
# installed to. Directories given relative to the prefix are written relative
# to ${prefix}, so that the file can be moved with the tree.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${ZEL_PC_${kind}}")
    set(ZEL_PC_${kind}_ENTRY "${ZEL_PC_${kind}}")
  else()
    set(ZEL_PC_${kind}_ENTRY "\${prefix}/${ZEL_PC_${kind}}")
  endif()
endforeach()
set(ZEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${ZEL_PC_TEMPLATE}" "${ZEL_PC_FILE}" @ONLY)
