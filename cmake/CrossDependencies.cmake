# Dependencies of a cross build (Windows with mingw-w64, Linux arm64): the
# four libraries are used as headers only, taken from the host's Debian
# packages.
#
# Only their own folders are exposed, through a directory of symbolic links:
# adding all of /usr/include would let the host's glibc headers stand in for
# the target's. fmt is compiled into each user (FMT_HEADER_ONLY) because the
# host's fmt package describes the host's libfmt.so.
set(TESSALY_HOST_INCLUDE_DIR "/usr/include" CACHE PATH
    "Where the host's asio, nlohmann, CLI11 and fmt headers are")
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(entry asio asio.hpp nlohmann CLI fmt)
  if(NOT EXISTS ${TESSALY_HOST_INCLUDE_DIR}/${entry})
    message(FATAL_ERROR "${TESSALY_HOST_INCLUDE_DIR}/${entry} is missing: install libasio-dev, "
                        "nlohmann-json3-dev, libcli11-dev and libfmt-dev")
  endif()
  file(CREATE_LINK ${TESSALY_HOST_INCLUDE_DIR}/${entry} ${host_headers}/${entry} SYMBOLIC)
endforeach()

add_library(tessaly_host_headers INTERFACE)
target_include_directories(tessaly_host_headers SYSTEM INTERFACE ${host_headers})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_link_libraries(nlohmann_json::nlohmann_json INTERFACE tessaly_host_headers)

add_library(fmt::fmt INTERFACE IMPORTED)
target_link_libraries(fmt::fmt INTERFACE tessaly_host_headers)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_link_libraries(CLI11::CLI11 INTERFACE tessaly_host_headers)

add_library(asio_standalone INTERFACE)
target_link_libraries(asio_standalone INTERFACE tessaly_host_headers)

# GoogleTest for the unit tests, built from the sources that Debian's
# libgtest-dev ships (its libraries are the host's).
macro(tessaly_cross_googletest)
  set(TESSALY_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Defines GTest::gtest and GTest::gtest_main.
  add_subdirectory(${TESSALY_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endmacro()
