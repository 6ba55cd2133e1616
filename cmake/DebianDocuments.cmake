# The two papers a .deb carries in /usr/share/doc/<package>/ beside the
# README, licence and notices: "copyright" (the licence and the third-party
# notices in one file) and "changelog.gz" in Debian's format. Run by the
# install step while cpack makes the .deb (cmake/Packaging.cmake), with
# TESSALY_SOURCE_DIR, TESSALY_DOC_DIR, TESSALY_PACKAGE_NAME, TESSALY_VERSION
# and TESSALY_MAINTAINER set.

file(READ "${TESSALY_SOURCE_DIR}/LICENSE" license)
file(READ "${TESSALY_SOURCE_DIR}/THIRD_PARTY_NOTICES.md" notices)
file(WRITE "${TESSALY_DOC_DIR}/copyright"
     "${TESSALY_PACKAGE_NAME}\n\n"
     "The program is under the MIT licence below. It also contains the\n"
     "third-party code listed after it, under the licences given there.\n\n"
     "${license}\n\n${notices}")

# The release date comes from CHANGELOG.md's entry for this version, so the
# package is the same whenever it is made.
file(STRINGS "${TESSALY_SOURCE_DIR}/CHANGELOG.md" release_heading
     REGEX "^## \\[${TESSALY_VERSION}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT release_heading MATCHES "([0-9-]+)$")
  message(FATAL_ERROR "CHANGELOG.md has no \"## [${TESSALY_VERSION}] - YYYY-MM-DD\" entry")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 00:00:00 UTC"
                OUTPUT_VARIABLE release_date OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(changelog "${TESSALY_DOC_DIR}/changelog")
file(WRITE "${changelog}"
     "${TESSALY_PACKAGE_NAME} (${TESSALY_VERSION}) stable; urgency=medium\n\n"
     "  * Release ${TESSALY_VERSION}. The changes are listed in CHANGELOG.md in\n"
     "    this folder.\n\n"
     " -- ${TESSALY_MAINTAINER}  ${release_date}\n")
# -n: no name or time stamp inside, so the same input gives the same bytes.
execute_process(COMMAND gzip -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
