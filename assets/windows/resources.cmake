# The Windows executable's identity: icon group 2 with its image 3 (the 1024-pixel icon),
# version information 1 and manifest 1. Link the object library dnslens_windows_resources
# into an executable to give it these resources.
enable_language(RC)

set(DNSLENS_ICON_1024 ${PROJECT_SOURCE_DIR}/assets/icons/icon-1024.png)
file(SIZE ${DNSLENS_ICON_1024} DNSLENS_ICON_1024_BYTES)
# The icon group records the image's size: configure again when the image changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${DNSLENS_ICON_1024} ${CMAKE_CURRENT_LIST_DIR}/corvane-dnslens.manifest.in)

# The manifest ends without a line feed, which configure_file would add.
set(DNSLENS_MANIFEST ${CMAKE_BINARY_DIR}/windows/corvane-dnslens.manifest)
file(READ ${CMAKE_CURRENT_LIST_DIR}/corvane-dnslens.manifest.in manifest)
string(CONFIGURE "${manifest}" manifest @ONLY)
file(GENERATE OUTPUT ${DNSLENS_MANIFEST} CONTENT "${manifest}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvane-dnslens.rc.in
               ${CMAKE_BINARY_DIR}/windows/corvane-dnslens.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/windows/corvane-dnslens.rc PROPERTIES
  OBJECT_DEPENDS "${DNSLENS_ICON_1024};${DNSLENS_MANIFEST}")
add_library(dnslens_windows_resources OBJECT ${CMAKE_BINARY_DIR}/windows/corvane-dnslens.rc)
