# Installing and packaging: the program and the notices of what it embeds, then per platform
# a .deb (cpack -G DEB in the build folder) or a Windows installer and a portable zip
# (cpack in the cross-built folder).
# Values reach CPack as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME corvane-dnslens)
set(CPACK_PACKAGE_VENDOR "corvane-dnslens developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shows which DNS server really resolves names for this computer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A one-window desktop utility that finds the DNS server which really\n"
  "resolves names for this computer, as the outside world sees it, shows it\n"
  "beside the resolvers the system is configured with, and keeps a history\n"
  "of changes.")
set(CPACK_STRIP_FILES ON)
# Copyright and licences of the program and of everything its binary embeds.
set(DNSLENS_NOTICES ${CMAKE_CURRENT_LIST_DIR}/copyright)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/install.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/debian/install.cmake)
endif()
include(CPack)
