# Run by CPack after it made the installer or the zip (CPACK_POST_BUILD_SCRIPTS): SHA256SUMS
# beside them lists both, as `sha256sum -c` reads it. The package just made is still in
# CPack's staging folder; the other one, from the other generator's run, is already in place.
set(sums "")
foreach(extension exe zip)
  set(name ${CPACK_PACKAGE_FILE_NAME}.${extension})
  set(package ${CPACK_PACKAGE_DIRECTORY}/${name})
  foreach(made IN LISTS CPACK_PACKAGE_FILES)
    cmake_path(GET made FILENAME made_name)
    if(made_name STREQUAL name)
      set(package ${made})
    endif()
  endforeach()
  if(EXISTS ${package})
    file(SHA256 ${package} sum)
    string(APPEND sums "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
