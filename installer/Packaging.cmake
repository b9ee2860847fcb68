# `cmake --install` and the Debian package (`./run package`, CPack).
# Included from the top CMakeLists.txt after every program target exists.
include(GNUInstallDirs)

install(TARGETS QVX_202 qvx qvx-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# qvx runs qvx-plot for "plot" and "report": a helper of qvx's, not a command of its own.
install(TARGETS qvx-plot RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/qvx202)
# "Installer" is the name in a program folder of the user's; in /usr/bin it
# carries the package's name.
install(PROGRAMS $<TARGET_FILE:Installer> DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME qvx202-installer)
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/qvx202.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/qvx202-rep.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/qvx202.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QVX_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
    RENAME qvx202.png)
install(FILES ${CMAKE_SOURCE_DIR}/installer/data/example.halvard.qvx202.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QVX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QVX_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME qvx)
set(QVX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qvx202)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/installer/debian/copyright
    DESTINATION ${QVX_DOC_DIR})
# The help document; the Help menu looks for it here too.
install(FILES "${QVX_HELP_PDF}" DESTINATION ${QVX_DOC_DIR})
# The changelog of a package without a Debian revision, compressed as dpkg
# wants it (no name or time stamp in the gzip header).
set(QVX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${QVX_CHANGELOG_GZ}
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/installer/debian/changelog > ${QVX_CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/installer/debian/changelog)
add_custom_target(package_files ALL DEPENDS ${QVX_CHANGELOG_GZ})
install(FILES ${QVX_CHANGELOG_GZ} DESTINATION ${QVX_DOC_DIR})

# A stripped install (the package) also drops the compiler's .comment and the
# .note section, as Debian's dh_strip does; the build ID notes stay.
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program bin/QVX_202 bin/qvx bin/qvx-sim bin/qvx202-installer libexec/qvx202/qvx-plot)
            execute_process(COMMAND strip --strip-unneeded --remove-section=.comment
                --remove-section=.note "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}"
                RESULT_VARIABLE stripped)
            if(NOT stripped EQUAL 0)
                message(FATAL_ERROR "could not strip ${program}")
            endif()
        endforeach()
    endif()
]])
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
qvx-sim (a simulated logger) and qvx202-installer, which copies a program
folder for one user.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by the library scan: Qt's window-system plugins and Persian glyphs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, shared-mime-info, desktop-file-utils, hicolor-icon-theme, xdg-utils, xdg-user-dirs")
# The menu, MIME and icon caches are rebuilt by the packages that own them
# (desktop-file-utils, shared-mime-info, hicolor-icon-theme) through their file
# triggers on these folders; the triggers file names them for dpkg.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/installer/data/triggers)
include(CPack)
