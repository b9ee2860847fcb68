# `cmake --install` and the Debian package (`./run package`, CPack).
# Included from the top CMakeLists.txt after every program target exists.
include(GNUInstallDirs)

install(TARGETS QVX_202 qvx qvx-sim Installer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/qvx202.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/qvx202-rep.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/qvx202.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QVX_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
    RENAME qvx202.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qvx202)
# User units: the monitor as a service, the hourly download and the watchdog.
install(FILES
    ${CMAKE_SOURCE_DIR}/installer/data/systemd/qvx-monitor.service
    ${CMAKE_SOURCE_DIR}/installer/data/systemd/qvx-download.service
    ${CMAKE_SOURCE_DIR}/installer/data/systemd/qvx-download.timer
    ${CMAKE_SOURCE_DIR}/installer/data/systemd/qvx-watchdog.service
    ${CMAKE_SOURCE_DIR}/installer/data/systemd/qvx-watchdog.timer
    DESTINATION lib/systemd/user)

# CPack installs what is already built: `./run package` builds the programs
# first, and the tests need not be built for a package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvx202)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Halvard Instruments")
set(CPACK_PACKAGE_CONTACT "Halvard Instruments <support@halvard.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manager for networks of environmental data loggers")
# The long description; CPack puts the summary line above it.
set(CPACK_PACKAGE_DESCRIPTION
    "QVX 202 downloads the hourly logs of temperature, humidity, pressure and
voltage loggers over serial ports and Ethernet into report files, shows them
as month charts and tables, prints and exports them, and watches live values.
Its interface is right-to-left Persian with Solar Hijri dates.

The package holds the windowed program QVX_202, the qvx command for scripts,
qvx-sim (a simulated logger) and the per-user Installer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by the library scan: Qt's window-system plugins and Persian glyphs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme, xdg-utils, xdg-user-dirs")
# The menu, MIME and icon caches are rebuilt by the packages that own them
# (desktop-file-utils, shared-mime-info, hicolor-icon-theme) through their file
# triggers on these folders; the triggers file names them for dpkg.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/installer/data/triggers)
include(CPack)
