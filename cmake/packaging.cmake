# Installation into the usual places of a Linux desktop (cmake --install) and Debian packages of
# it (cpack -G DEB): one per install component, the program in `lorevane` and the demo site in
# `lorevane-demo-site`. The installed program keeps the site and update addresses it was built
# with.
if(NOT TARGET lorevane)
  return()
endif()

include(GNUInstallDirs)
# An install rule that names no component ships in the program's package rather than in none.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(LOREVANE_MAINTAINER "Lorevane developers <developers@lorevane.org>")

# lorevane_package_docs(COMPONENT PACKAGE): the machine-readable copyright and the changelog
# (gzipped as Debian wants it) in the package's documentation folder.
function(lorevane_package_docs component package)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${package})
  set(PACKAGE ${package})
  set(VERSION ${PROJECT_VERSION})
  set(MAINTAINER ${LOREVANE_MAINTAINER})
  set(changelog ${PROJECT_BINARY_DIR}/packaging/${package}/changelog)
  configure_file(${packaging_dir}/debian/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
                     COMMAND gzip -9nf -k ${changelog}
                     DEPENDS ${changelog}
                     VERBATIM)
  add_custom_target(${package}-changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${packaging_dir}/debian/copyright ${changelog}.gz
          DESTINATION ${doc_dir} COMPONENT ${component})
endfunction()

# lorevane_man_page(COMPONENT PAGE): packaging/man/PAGE (roff, "@VERSION@" for the version),
# gzipped into the manual's section the page's name ends in. One call per executable.
function(lorevane_man_page component page)
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  set(VERSION ${PROJECT_VERSION})
  set(built ${PROJECT_BINARY_DIR}/packaging/man/${page})
  configure_file(${packaging_dir}/man/${page} ${built} @ONLY)
  add_custom_command(OUTPUT ${built}.gz
                     COMMAND gzip -9nf -k ${built}
                     DEPENDS ${built}
                     VERBATIM)
  add_custom_target(${page}-man ALL DEPENDS ${built}.gz)
  install(FILES ${built}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()

# The name the desktop entry, the metainfo and the icon go by.
set(LOREVANE_APP_ID org.lorevane.Lorevane)
set(LOREVANE_ICON_SIZES 16 22 24 32 48 64 128 256)
install(TARGETS lorevane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
lorevane_man_page(program lorevane.1)
if(TARGET lorevane-cli)
  install(TARGETS lorevane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  lorevane_man_page(program lorevane-cli.1)
endif()
lorevane_package_docs(program lorevane)
install(FILES ${packaging_dir}/${LOREVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
# The metainfo's release carries the project's version.
set(LOREVANE_METAINFO ${PROJECT_BINARY_DIR}/packaging/${LOREVANE_APP_ID}.metainfo.xml)
configure_file(${packaging_dir}/${LOREVANE_APP_ID}.metainfo.xml.in ${LOREVANE_METAINFO} @ONLY)
install(FILES ${LOREVANE_METAINFO}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
foreach(size IN LISTS LOREVANE_ICON_SIZES)
  install(FILES ${packaging_dir}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${LOREVANE_APP_ID}.png COMPONENT program)
endforeach()

# The demo site, for trying the program without the real site.
if(TARGET lorevane-demo-site)
  install(TARGETS lorevane-demo-site RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
  lorevane_man_page(demo lorevane-demo-site.1)
  lorevane_package_docs(demo lorevane-demo-site)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorevane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LOREVANE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
# Folders as Debian wants them whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The summary line and the description lines stay within 80 columns.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME lorevane)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "novel catalogue browser and downloader (Chinese interface)
Lorevane browses one novel web site's catalogue by category and page,
searches it, shows a novel's synopsis and cover, and downloads its archive,
resuming partial files.")
# What the programs load only at run time: the Qt platform plugins, a font with Chinese glyphs,
# and the libraries they open by soname when first needed (dpkg-shlibdeps does not see those),
# each named by the Debian package that holds the library built against.
set(lorevane_opened_packages)
foreach(library ${CURL_LIBRARY_RELEASE} ${OPENSSL_CRYPTO_LIBRARY} ${LOREVANE_PROXY_LIBRARY}
                ${LOREVANE_ARCHIVE_LIBRARY} ${LOREVANE_UCHARDET_LIBRARY} ${LOREVANE_ZIP_LIBRARY})
  get_filename_component(real ${library} REALPATH)
  execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed)
  if(failed OR NOT owner MATCHES "^([^:,]+)")
    message(FATAL_ERROR "no Debian package holds ${real}")
  endif()
  list(APPEND lorevane_opened_packages ${CMAKE_MATCH_1})
endforeach()
list(JOIN lorevane_opened_packages ", " lorevane_opened_depends)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-noto-cjk, ${lorevane_opened_depends}")
# Qt's own dialogs (the folder dialog) in Chinese; without it they speak English.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS lorevane-demo-site)

if(TARGET lorevane-demo-site)
  list(APPEND CPACK_COMPONENTS_ALL demo)
  set(CPACK_DEBIAN_DEMO_PACKAGE_NAME lorevane-demo-site)
  set(CPACK_COMPONENT_DEMO_DESCRIPTION
      "demo novel site on the loopback address for Lorevane
A small made-up novel site that serves, on 127.0.0.1, the pages Lorevane
reads, to try the program without the real site. Its manual page shows how
to start the two together.")
endif()
include(CPack)
