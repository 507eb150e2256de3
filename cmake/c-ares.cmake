# c-ares built from third_party/c-ares on both platforms: Debian 12's libc-ares-dev (1.18)
# lacks the DNS record API and ares_process_fds, which the DNS client and its event loop are
# written against (built thread-safe: channels are asked from several threads). A static
# library, so nothing new is installed or shipped beside the program; its headers come in as
# SYSTEM, so that our warning flags stay on our own code. Defines c-ares::cares.

set(CARES_STATIC ON CACHE BOOL "" FORCE)
set(CARES_SHARED OFF CACHE BOOL "" FORCE)
set(CARES_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(CARES_INSTALL OFF CACHE BOOL "" FORCE)
set(CARES_BUILD_TESTS OFF CACHE BOOL "" FORCE)
add_subdirectory(${PROJECT_SOURCE_DIR}/third_party/c-ares ${PROJECT_BINARY_DIR}/third_party/c-ares
                 EXCLUDE_FROM_ALL SYSTEM)
# Under UBSan, GCC's checks of shifts make c-ares's own -Wconversion warn of compound shifts
# (x <<= 1 on an unsigned char) that the ordinary build compiles cleanly.
if(DNSLENS_SANITIZE STREQUAL "address" AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
  target_compile_options(c-ares PRIVATE -Wno-conversion)
endif()
