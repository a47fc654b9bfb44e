# Installation into the usual places of a Linux desktop (cmake --install) and a Debian package
# of it (cpack -G DEB). The installed program keeps the site and update addresses it was built
# with.
if(NOT TARGET lorevane)
  return()
endif()

include(GNUInstallDirs)

# The name the desktop entry, the metainfo and the icon go by.
set(LOREVANE_APP_ID org.lorevane.Lorevane)
set(LOREVANE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS lorevane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/${LOREVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo's release carries the project's version.
set(LOREVANE_METAINFO ${PROJECT_BINARY_DIR}/packaging/${LOREVANE_APP_ID}.metainfo.xml)
configure_file(${packaging_dir}/${LOREVANE_APP_ID}.metainfo.xml.in ${LOREVANE_METAINFO} @ONLY)
install(FILES ${LOREVANE_METAINFO}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS LOREVANE_ICON_SIZES)
  install(FILES ${packaging_dir}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${LOREVANE_APP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorevane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Novel catalogue browser and downloader (Chinese interface)")
set(CPACK_PACKAGE_DESCRIPTION
    "Lorevane browses one novel web site's catalogue by category and page, searches it, shows a novel's synopsis and cover, and downloads its archive, resuming partial files.")
set(CPACK_PACKAGE_CONTACT "Lorevane developers <lorevane@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries come from dpkg-shlibdeps; what the program loads only at run time is named here:
# the Qt platform plugins and a font with Chinese glyphs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk")
# Qt's own dialogs (the folder dialog) in Chinese; without it they speak English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
