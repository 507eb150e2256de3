# The Windows installer (NSIS, made on Linux by makensis) and the portable zip. The installer
# installs per user into the user's Programs folder, or per machine into Program Files when it
# runs elevated (packaging/windows/NSIS.template.in), adds one Start-menu shortcut and
# registers its uninstaller under Add/Remove Programs; both leave the preference file in
# AppData alone.
install(TARGETS corvane-dnslens corvane-dnslens-report RUNTIME DESTINATION .)
install(FILES ${DNSLENS_NOTICES} DESTINATION . RENAME NOTICES.txt)

set(CPACK_GENERATOR NSIS ZIP)
# The program is linked stripped; stripping it again would only change its time stamp.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGE_FILE_NAME corvane-dnslens-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${CPACK_PACKAGE_VENDOR}\\DNS Lens")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY com.corvane.dnslens)
# CPack's own template installs per machine only; ours adds the per-user scope.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_PACKAGE_NAME "Corvane DNS Lens")
set(CPACK_NSIS_DISPLAY_NAME "Corvane DNS Lens")
# The program, which the shortcut, the finish page and Add/Remove Programs name.
set(CPACK_NSIS_INSTALLED_ICON_NAME corvane-dnslens.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/icons/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/assets/icons/icon.ico)
# The licence page.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# SHA256SUMS beside the installer and the zip, for checking a download.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/checksums.cmake)
# A 64-bit installer for the 64-bit program: it runs where the program runs (a Wine without
# its 32-bit half too) and writes the registry's 64-bit view. Its own version information
# follows the program's resources.
set(dnslens_file_version ${PROJECT_VERSION}.${DNSLENS_BUILD_NUMBER})
string(CONCAT CPACK_NSIS_DEFINES
  "Target amd64-unicode\n"
  "!define PUBLISHER_FOLDER ${CPACK_PACKAGE_VENDOR}\n"
  "VIProductVersion ${dnslens_file_version}\n"
  "VIFileVersion ${dnslens_file_version}\n"
  "VIAddVersionKey ProductName \"Corvane DNS Lens\"\n"
  "VIAddVersionKey ProductVersion ${dnslens_file_version}\n"
  "VIAddVersionKey FileVersion ${dnslens_file_version}\n"
  "VIAddVersionKey FileDescription \"Corvane DNS Lens installer\"\n"
  "VIAddVersionKey CompanyName \"${CPACK_PACKAGE_VENDOR}\"\n"
  "VIAddVersionKey LegalCopyright \"Copyright 2026 ${CPACK_PACKAGE_VENDOR}\"")
