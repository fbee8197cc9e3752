# What `cmake --install` puts in place, in two components that scripts/package
# turns into two Debian packages with CPack:
#   server   veldrin: the executable without Qt, the systemd unit, its settings
#            file, the man page, the copyright file and the user guide
#   desktop  veldrin-desktop: the Qt executable, the menu entry, the icons and
#            the user guide
include(GNUInstallDirs)

# Man pages and changelogs go in compressed the way Debian wants them
# (gzip -9, no name or time stamp inside).
set(VELDRIN_GZIPPED)
foreach(file veldrin.1 veldrin-desktop.1 changelog)
  set(out ${CMAKE_BINARY_DIR}/dist/${file}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/dist/${file} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/${file} VERBATIM)
  list(APPEND VELDRIN_GZIPPED ${out})
endforeach()
add_custom_target(veldrin_dist_files ALL DEPENDS ${VELDRIN_GZIPPED})

set(VELDRIN_MAN1 ${CMAKE_INSTALL_MANDIR}/man1)
set(VELDRIN_DOC ${CMAKE_INSTALL_DATADIR}/doc)

install(TARGETS veldrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES dist/veldrin.service DESTINATION lib/systemd/system COMPONENT server)
# 0600: an APP_PASSWORD written into it is a secret.
install(FILES dist/veldrin.default DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME veldrin
        PERMISSIONS OWNER_READ OWNER_WRITE COMPONENT server)
install(FILES ${CMAKE_BINARY_DIR}/dist/veldrin.1.gz DESTINATION ${VELDRIN_MAN1} COMPONENT server)
install(FILES dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${VELDRIN_DOC}/veldrin COMPONENT server)

# The user guide in both languages with its pictures, which it names by
# paths relative to itself.
function(veldrin_install_guide component folder)
  install(FILES docs/user-guide.md docs/user-guide.pl.md DESTINATION ${VELDRIN_DOC}/${folder} COMPONENT ${component})
  install(DIRECTORY docs/images DESTINATION ${VELDRIN_DOC}/${folder} COMPONENT ${component}
          FILES_MATCHING PATTERN "*.png")
endfunction()
veldrin_install_guide(server veldrin)

if(VELDRIN_HAS_DESKTOP)
  install(TARGETS veldrin-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  install(FILES dist/app.veldrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  foreach(size 32 48 64 128 256)
    install(FILES icons/veldrin-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME app.veldrin.png COMPONENT desktop)
  endforeach()
  install(FILES icons/veldrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME app.veldrin.svg COMPONENT desktop)
  install(FILES ${CMAKE_BINARY_DIR}/dist/veldrin-desktop.1.gz DESTINATION ${VELDRIN_MAN1} COMPONENT desktop)
  install(FILES dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${VELDRIN_DOC}/veldrin-desktop
          COMPONENT desktop)
  # A laptop may carry only this package: it brings its own copy.
  veldrin_install_guide(desktop veldrin-desktop)
endif()

# CPack: one Debian package per component; dpkg-shlibdeps computes Depends.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server)
if(VELDRIN_HAS_DESKTOP)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE veldrin)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veldrin developers <maintainers@users.noreply.c-seed-c89d1360.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME veldrin)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "routing panel for X32 digital mixing consoles (server)
Veldrin talks to X32 consoles over OSC/UDP and serves a browser panel for
their routing, presets and read-only viewers on the local network.
.
This package holds the server without a window, run as the system service
veldrin.service (user veldrin, data in /var/lib/veldrin, port 8032).")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/dist/deb/veldrin/conffiles;${CMAKE_SOURCE_DIR}/dist/deb/veldrin/postinst;${CMAKE_SOURCE_DIR}/dist/deb/veldrin/prerm;${CMAKE_SOURCE_DIR}/dist/deb/veldrin/postrm")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME veldrin-desktop)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "routing panel for X32 digital mixing consoles (window)
Veldrin talks to X32 consoles over OSC/UDP and serves a browser panel for
their routing, presets and read-only viewers on the local network.
.
This package holds veldrin-desktop: the same server with a window that
shows the panel and a tray icon that lists its network addresses.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION sound)

include(CPack)
