# Installing on Linux: the program, its desktop entry and its icons in the hicolor theme, and
# a .deb of the same (cpack -G DEB in the build folder) whose dependencies are read from the
# libraries the program links.
include(GNUInstallDirs)

install(TARGETS corvane-dnslens RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/com.corvane.dnslens.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME com.corvane.dnslens.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-dnslens)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shows which DNS server really resolves names for this computer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A one-window desktop utility that finds the DNS server which really\n"
  "resolves names for this computer, as the outside world sees it, shows it\n"
  "beside the resolvers the system is configured with, and keeps a history\n"
  "of changes.")
set(CPACK_PACKAGE_CONTACT "corvane-dnslens developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DNSLENS_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
