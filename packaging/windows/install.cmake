# The Windows installer (NSIS, made on Linux by makensis) and the portable zip. The installer
# installs per machine into Program Files\Corvane\DNS Lens, adds a Start-menu shortcut and
# registers its uninstaller under Add/Remove Programs; both leave the preference file in
# AppData alone.
install(TARGETS corvane-dnslens RUNTIME DESTINATION .)
install(FILES ${DNSLENS_NOTICES} DESTINATION . RENAME NOTICES.txt)

set(CPACK_GENERATOR NSIS ZIP)
# The program is linked stripped; stripping it again would only change its time stamp.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGE_FILE_NAME corvane-dnslens-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Corvane\\DNS Lens")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY com.corvane.dnslens)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Corvane DNS Lens")
set(CPACK_NSIS_DISPLAY_NAME "Corvane DNS Lens")
# The Start-menu shortcut: the program beside the uninstaller, not in a bin folder.
set(CPACK_PACKAGE_EXECUTABLES corvane-dnslens "Corvane DNS Lens")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME corvane-dnslens.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/icons/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/assets/icons/icon.ico)
# The project grants no licence, so there is none to accept; the notices are installed.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# Installing over an older version removes it first, silently under /S.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# A 64-bit installer for the 64-bit program: it runs where the program runs (a Wine without
# its 32-bit half too) and writes the registry's 64-bit view. Its own version information
# follows the program's resources.
set(dnslens_file_version ${PROJECT_VERSION}.${DNSLENS_BUILD_NUMBER})
string(CONCAT CPACK_NSIS_DEFINES
  "Target amd64-unicode\n"
  "VIProductVersion ${dnslens_file_version}\n"
  "VIFileVersion ${dnslens_file_version}\n"
  "VIAddVersionKey ProductName \"Corvane DNS Lens\"\n"
  "VIAddVersionKey ProductVersion ${dnslens_file_version}\n"
  "VIAddVersionKey FileVersion ${dnslens_file_version}\n"
  "VIAddVersionKey FileDescription \"Corvane DNS Lens installer\"\n"
  "VIAddVersionKey CompanyName \"${CPACK_PACKAGE_VENDOR}\"\n"
  "VIAddVersionKey LegalCopyright \"Copyright 2026 ${CPACK_PACKAGE_VENDOR}\"")
