# Install rules and release packages (CPack). The version is project(VERSION).
#
#   cmake --install <build> --prefix ~/.local --strip   the program and its papers
#   cpack --config <build>/CPackConfig.cmake            packages (scripts/package.sh
#                                                       makes every platform's)
#
# Linux:   bin/tessaly-flow, share/doc/tessaly-flow/{README.md, LICENSE, ...};
#          packages .deb and .tar.gz.
# Windows: tessaly-flow.exe beside README.md, LICENSE.txt, ...; package .zip.

set(TESSALY_PACKAGE_NAME tessaly-flow)
set(TESSALY_DOCUMENTS README.md THIRD_PARTY_NOTICES.md CHANGELOG.md)
list(TRANSFORM TESSALY_DOCUMENTS PREPEND ${PROJECT_SOURCE_DIR}/)

if(WIN32)
  # One folder to unzip and run from: Windows has no shared bin/ or doc/.
  set(tessaly_bin_dir .)
  set(tessaly_doc_dir .)
  set(tessaly_license_name LICENSE.txt)  # opens with a double click
else()
  include(GNUInstallDirs)
  set(tessaly_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(tessaly_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TESSALY_PACKAGE_NAME})
  set(tessaly_license_name LICENSE)
endif()

set(TESSALY_PACKAGE_CONTACT "the tessaly-flow authors <tessaly-flow@users.noreply.invalid>"
    CACHE STRING "Maintainer of the .deb packages: a name and an e-mail address")

install(TARGETS tessaly-flow RUNTIME DESTINATION ${tessaly_bin_dir})
if(TARGET tessaly-flow-portable)
  # The .tar.gz packages carry the static program under the same name
  # (TESSALY_PORTABLE_PACKAGE is set by cmake/CPackProjectConfig.cmake).
  install(CODE "
    if(TESSALY_PORTABLE_PACKAGE)
      set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${tessaly_bin_dir}/tessaly-flow\")
      file(COPY_FILE [[$<TARGET_FILE:tessaly-flow-portable>]] \"\${program}\")
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND [[${CMAKE_STRIP}]] \"\${program}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
      message(STATUS \"Installing: \${program} (static)\")
    endif()")
endif()
install(FILES ${TESSALY_DOCUMENTS} DESTINATION ${tessaly_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${tessaly_doc_dir}
        RENAME ${tessaly_license_name})

if(NOT WIN32)
  # The manual page and the completions (app/src/docgen), where Debian's
  # man, bash-completion, zsh and fish look for a package's own.
  install(FILES ${TESSALY_DOCS_DIR}/tessaly-flow.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TESSALY_DOCS_DIR}/tessaly-flow.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${TESSALY_PACKAGE_NAME})
  install(FILES ${TESSALY_DOCS_DIR}/_tessaly-flow
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
  install(FILES ${TESSALY_DOCS_DIR}/tessaly-flow.fish
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)

  # The systemd user unit names the program by its installed path, known
  # only when installing (CPack installs under /usr). Under /usr it goes
  # where packages put units; elsewhere (~/.local, /usr/local) where the
  # user manager also looks, share/systemd/user. A portable archive has
  # none: where its program will live is the user's choice.
  install(CODE "
    if(NOT TESSALY_PORTABLE_PACKAGE)
      set(program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tessaly-flow\")
      if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        set(unit_dir lib/systemd/user)
      else()
        set(unit_dir ${CMAKE_INSTALL_DATAROOTDIR}/systemd/user)
      endif()
      set(TESSALY_PROGRAM \"\${program}\")
      configure_file([[${PROJECT_SOURCE_DIR}/packaging/tessaly-flow.service.in]]
                     \"${CMAKE_BINARY_DIR}/tessaly-flow.service\" @ONLY)
      file(INSTALL \"${CMAKE_BINARY_DIR}/tessaly-flow.service\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${unit_dir}\")
    endif()")
endif()

# A Debian package also needs its own two papers in the doc folder: the
# copyright file (the licence and the notices together) and a changelog in
# Debian's format. They are written only when CPack makes the .deb (see
# cmake/CPackProjectConfig.cmake), not by a plain install.
install(CODE "
  if(TESSALY_DEBIAN_PACKAGE)
    set(TESSALY_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
    set(TESSALY_DOC_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${tessaly_doc_dir}\")
    set(TESSALY_PACKAGE_NAME ${TESSALY_PACKAGE_NAME})
    set(TESSALY_VERSION ${PROJECT_VERSION})
    set(TESSALY_MAINTAINER [[${TESSALY_PACKAGE_CONTACT}]])
    include([[${CMAKE_CURRENT_LIST_DIR}/DebianDocuments.cmake]])
  endif()")

# Which system the packages are for, in the names people look for.
if(WIN32)
  set(tessaly_package_system windows-x86_64)
  set(CPACK_GENERATOR ZIP)
else()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(tessaly_package_system linux-aarch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^armv7")
    set(tessaly_package_system linux-armhf)
  else()
    set(tessaly_package_system linux-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_GENERATOR DEB TGZ)
  if(TARGET tessaly-flow-portable)
    set(CPACK_TESSALY_PORTABLE_ARCHIVE ON)
  endif()
endif()

set(CPACK_PACKAGE_NAME ${TESSALY_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "the tessaly-flow authors")
set(CPACK_PACKAGE_CONTACT ${TESSALY_PACKAGE_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local, offline automation engine with a Web HUD and an MCP bridge")
# Lines of at most 79 characters: the .deb shows them as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "tessaly-flow keeps workflows of typed nodes (triggers, a router, a JSON"
  "transform, a loop, an aggregator and actions) in memory and runs them as"
  "directed acyclic graphs. One program offers console commands, a Web HUD on"
  "the loopback address (an HTTP/1.1 server and a one-page canvas) and an MCP"
  "server over standard input and output for AI coding assistants."
  ""
  "Nodes compute their results in memory: nothing leaves the machine and"
  "nothing is stored.")
set(CPACK_PACKAGE_FILE_NAME ${TESSALY_PACKAGE_NAME}-${PROJECT_VERSION}-${tessaly_package_system})
set(CPACK_STRIP_FILES TRUE)
# Packages hold one folder named after the file (tar.gz, zip): unpacked
# beside others they stay apart.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# Debian package.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tessaly-flow_1.0.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Depends is what the program really loads, found by dpkg-shlibdeps. A
# cross build names its architecture and where the target's libraries are:
# cmake/DebianCrossDepends.cmake runs dpkg-shlibdeps against those.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^armv7")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_TESSALY_CROSS_LIBRARY_DIRS ${CMAKE_FIND_ROOT_PATH})
  list(TRANSFORM CPACK_TESSALY_CROSS_LIBRARY_DIRS APPEND /lib)
  set(CPACK_TESSALY_PROGRAM ${tessaly_bin_dir}/tessaly-flow)
endif()

# Settings that differ per generator, read when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)
set(CPACK_TESSALY_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

include(CPack)
