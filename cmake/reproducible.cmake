# The build's folders stay out of what it makes, as Debian's own builds keep them out
# (dpkg-buildflags' reproducible feature): debug information, __FILE__ and the build ID that
# hashes them name the source tree as "." and a build folder outside it as "build", so two
# checkouts in different folders make the same program.
set(prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE binary_in_source)
if(NOT binary_in_source)
  list(APPEND prefix_maps -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX,ASM>:${prefix_maps}>")
