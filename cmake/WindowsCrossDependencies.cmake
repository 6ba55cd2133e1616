# Dependencies of the Windows cross build (cmake/mingw-w64-x86_64.cmake):
# those of every cross build, plus Windows' socket libraries.
include(${CMAKE_CURRENT_LIST_DIR}/CrossDependencies.cmake)
target_link_libraries(asio_standalone INTERFACE ws2_32 mswsock)

# Windows 10 is the oldest system the program targets; without a version
# Asio warns and assumes Windows 7. winsock2.h must come before windows.h,
# which WIN32_LEAN_AND_MEAN ensures for files that include both.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
