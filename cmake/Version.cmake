# The one version of the program, taken from project(VERSION): a generated
# header for the code (tessaly_version.h), and PROJECT_VERSION for the
# packages (cmake/Packaging.cmake).
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PROJECT_BINARY_DIR}/generated/tessaly_version.h @ONLY)
add_library(tessaly_version INTERFACE)
target_include_directories(tessaly_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
