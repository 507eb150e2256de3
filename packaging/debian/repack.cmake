# Run by CPack after it made the .deb (CPACK_POST_BUILD_SCRIPTS): CPack stamps the archive's
# members and gzip headers with the time of packing, so the package is packed again by
# dpkg-deb, which takes SOURCE_DATE_EPOCH (source_date_epoch.cmake) for every stamp and leaves
# everything else as CPack made it. The staged files' own times were set before packing
# (reproducible.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
if(NOT epoch)
  return()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(unpacked ${package}.unpacked)
  file(REMOVE_RECURSE ${unpacked})
  # The umask would otherwise reach the unpacked files' modes, and from there the package.
  set(repack [[umask 022 && dpkg-deb --raw-extract "$1" "$2" &&
                dpkg-deb --root-owner-group -Zgzip --build "$2" "$1" >/dev/null]])
  execute_process(COMMAND sh -c "${repack}" repack ${package} ${unpacked}
                  RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${unpacked})
  if(failed)
    message(FATAL_ERROR "cannot pack ${package} again with dpkg-deb")
  endif()
endforeach()
