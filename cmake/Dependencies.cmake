# Every dependency is a Debian package; scripts/bootstrap.sh installs them.
find_package(Threads REQUIRED)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsCrossDependencies.cmake)
elseif(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/CrossDependencies.cmake)
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  if(TESSALY_PORTABLE_PROGRAM)
    # A static program cannot link Debian's libfmt.so: fmt is compiled into
    # the programs (as in a cross build), so neither of them loads it.
    add_library(fmt::fmt INTERFACE IMPORTED)
    target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
  else()
    find_package(fmt 9 REQUIRED)
  endif()
  # The benchmark and soak drivers read their options with CLI11; the
  # program reads its command line by hand.
  if(TESSALY_BUILD_TESTS OR TESSALY_BUILD_BENCHMARKS)
    find_package(CLI11 2 REQUIRED)
  endif()

  # Standalone Asio is header-only and ships no CMake package.
  find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
  add_library(asio_standalone INTERFACE)
  target_include_directories(asio_standalone SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
endif()
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio_standalone INTERFACE Threads::Threads)

if(TESSALY_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    tessaly_cross_googletest()
  else()
    find_package(GTest)
    if(NOT GTest_FOUND)
      message(FATAL_ERROR "GoogleTest is missing: install libgtest-dev, or build the program "
                          "alone with -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_BENCHMARKS=OFF")
    endif()
  endif()
  enable_testing()
endif()
if(TESSALY_BUILD_BENCHMARKS)
  find_package(benchmark)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "Google Benchmark is missing: install libbenchmark-dev, or build "
                        "without it with -DTESSALY_BUILD_BENCHMARKS=OFF")
  endif()
endif()
