# The .deb: the program and the report program, the desktop entry, AppStream metadata, icons in
# the hicolor theme, both manual pages, changelog and copyright, laid out as Debian's policy
# and lintian expect.
include(GNUInstallDirs)
set(packaging ${CMAKE_CURRENT_LIST_DIR}/..)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/corvane-dnslens)

set(CPACK_PACKAGE_CONTACT "${CPACK_PACKAGE_VENDOR} <dnslens@corvane.example>")

# The release notes, the changelog and the manual page's version are made from NEWS.md.
set(made ${CMAKE_CURRENT_BINARY_DIR}/debian)
# The window program's page, and the report program's.
set(manuals corvane-dnslens.1 corvane-dnslens-report.1)
list(TRANSFORM manuals PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE manual_inputs)
list(TRANSFORM manual_inputs APPEND .in)
list(TRANSFORM manuals PREPEND ${made}/ OUTPUT_VARIABLE manual_outputs)
string(JOIN "$<SEMICOLON>" manual_list ${manual_inputs})
set(news_outputs ${made}/com.corvane.dnslens.metainfo.xml ${made}/changelog ${manual_outputs})
add_custom_command(OUTPUT ${news_outputs}
                   COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md
                           -DVERSION=${PROJECT_VERSION} -DREVISION=${DNSLENS_BUILD_NUMBER}
                           -DMAINTAINER=${CPACK_PACKAGE_CONTACT}
                           -DMETAINFO_IN=${packaging}/com.corvane.dnslens.metainfo.xml.in
                           -DMANUAL_IN=${manual_list}
                           -DOUTPUT_DIR=${made} -P ${packaging}/news.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${packaging}/news.cmake
                           ${packaging}/com.corvane.dnslens.metainfo.xml.in ${manual_inputs}
                   VERBATIM)

install(TARGETS corvane-dnslens corvane-dnslens-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/com.corvane.dnslens.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${made}/com.corvane.dnslens.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Every size a desktop asks the theme for, and the drawing itself for any other.
set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/icon-${size}.png
          DESTINATION ${icon_theme}/${size}x${size}/apps RENAME com.corvane.dnslens.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/icon.svg
        DESTINATION ${icon_theme}/scalable/apps RENAME com.corvane.dnslens.svg)
install(FILES ${DNSLENS_NOTICES} DESTINATION ${doc_dir})

# Debian ships the manual page and the changelog compressed, with no name or time stamp in
# the gzip header so that the package builds the same twice.
foreach(file ${manuals} changelog)
  add_custom_command(OUTPUT ${made}/${file}.gz
                     COMMAND gzip -9nc ${made}/${file} > ${made}/${file}.gz
                     DEPENDS ${made}/${file})
endforeach()
list(TRANSFORM manual_outputs APPEND .gz OUTPUT_VARIABLE manual_packed)
add_custom_target(dnslens_package_docs ALL
                  DEPENDS ${made}/com.corvane.dnslens.metainfo.xml ${manual_packed}
                          ${made}/changelog.gz)
install(FILES ${manual_packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${made}/changelog.gz DESTINATION ${doc_dir} RENAME changelog.Debian.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DNSLENS_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Read from the libraries the program links. GLFW also opens these X extensions at run time
# when present: monitors and scaling, cursors, raw input.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at the first notice and at the first ask of systemd-resolved, so not among the
# linked libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libnotify4, libglib2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxrandr2, libxcursor1, libxi6, libxinerama1")
# The same sources make the same package: before packing, the program loses the compiler
# notes CPack's strip leaves, and every file takes the time of the last commit; after, the
# package is packed again with that time in every stamp.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/repack.cmake)
set(CPACK_DNSLENS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
