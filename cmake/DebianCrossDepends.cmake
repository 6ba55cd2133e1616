# Depends of a cross-built .deb (a CPACK_PRE_BUILD_SCRIPTS script).
#
# dpkg-shlibdeps is asked the same question as for a native package, with
# the target's libraries in view (-l): Debian's cross packages install them
# under /usr/<triplet>/lib and record which package of the target system each
# one stands for (libc.so.6 -> "libc6:arm64 (>= 2.36)"). The architecture
# qualifier is dropped: in a package of that architecture a plain "libc6"
# already means the target's libc6.
set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TESSALY_PROGRAM}")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "DebianCrossDepends: ${program} was not staged")
endif()

# dpkg-shlibdeps wants a debian/control where it runs; not in the package.
set(work_dir "${CPACK_TOPLEVEL_DIRECTORY}/cross-shlibdeps")
file(MAKE_DIRECTORY "${work_dir}/debian")
file(TOUCH "${work_dir}/debian/control")
set(search_options ${CPACK_TESSALY_CROSS_LIBRARY_DIRS})
list(TRANSFORM search_options PREPEND -l)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
          dpkg-shlibdeps ${search_options} -O "${program}"
  WORKING_DIRECTORY "${work_dir}"
  OUTPUT_VARIABLE shlibdeps_output
  ERROR_VARIABLE shlibdeps_error
  RESULT_VARIABLE shlibdeps_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work_dir}")
if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps_output MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "DebianCrossDepends: dpkg-shlibdeps failed:\n${shlibdeps_error}${shlibdeps_output}")
endif()

string(REGEX REPLACE "^shlibs:Depends=" "" depends "${shlibdeps_output}")
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} " " " depends "${depends}")
string(REGEX REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}(,|$)" "\\1" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "CPack: Depends of the ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} package: ${depends}")
