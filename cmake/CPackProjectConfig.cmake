# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  # The install step adds the copyright file and Debian changelog
  # (cmake/DebianDocuments.cmake).
  set(CPACK_CUSTOM_INSTALL_VARIABLES TESSALY_DEBIAN_PACKAGE=ON)
  if(CPACK_TESSALY_CROSS_LIBRARY_DIRS)
    # CPack's own dpkg-shlibdeps run would look at the host's libraries.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_TESSALY_CMAKE_DIR}/DebianCrossDepends.cmake)
  endif()
endif()
if(CPACK_GENERATOR STREQUAL "TGZ" AND CPACK_TESSALY_PORTABLE_ARCHIVE)
  # The install step swaps in the static program (cmake/Packaging.cmake).
  set(CPACK_CUSTOM_INSTALL_VARIABLES TESSALY_PORTABLE_PACKAGE=ON)
endif()
