# Installing and packaging: the program and the notices of what it embeds, then per platform
# a .deb (cpack -G DEB in the build folder) or a Windows installer and a portable zip
# (cpack in the cross-built folder).
# Values reach CPack as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME corvane-dnslens)
# The publisher, as the licence names it; the Windows install folder is named after it.
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shows which DNS server really resolves names for this computer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A one-window desktop utility that finds the DNS server which really\n"
  "resolves names for this computer, as the outside world sees it, shows it\n"
  "beside the resolvers the system is configured with, and keeps a history\n"
  "of changes.")
set(CPACK_STRIP_FILES ON)
# Copyright and licences of the program and of everything its binary embeds: on Linux the
# Debian copyright file; on Windows NOTICES.txt, written from it at build time with the Apache
# licence in full (no system there holds it) and Windows line ends.
if(WIN32)
  set(DNSLENS_NOTICES ${PROJECT_BINARY_DIR}/NOTICES.txt)
  add_custom_command(OUTPUT ${DNSLENS_NOTICES}
                     COMMAND ${CMAKE_COMMAND} -DCOPYRIGHT=${CMAKE_CURRENT_LIST_DIR}/copyright
                             -DAPACHE=${CMAKE_CURRENT_LIST_DIR}/Apache-2.0
                             -DOUTPUT=${DNSLENS_NOTICES} -P ${CMAKE_CURRENT_LIST_DIR}/notices.cmake
                     DEPENDS ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_LIST_DIR}/Apache-2.0
                             ${CMAKE_CURRENT_LIST_DIR}/notices.cmake)
  add_custom_target(dnslens_notices ALL DEPENDS ${DNSLENS_NOTICES})
else()
  set(DNSLENS_NOTICES ${CMAKE_CURRENT_LIST_DIR}/copyright)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/install.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/debian/install.cmake)
endif()
include(CPack)
