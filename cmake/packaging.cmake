# Install rules of the desktop integration (entries, icon, AppStream metainfo, manual pages,
# copyright) and the Debian package that CPack makes from them (scripts/dev.sh package).
# Included by CMakeLists.txt when the program is built; needs GNUInstallDirs.

set(IONLOG_MAINTAINER "IonLog developers <ionlog@ionlog.invalid>")
set(IONLOG_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(IONLOG_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${IONLOG_GENERATED_DIR})

# The release date as RFC 2822 for the changelog.
execute_process(COMMAND date -u -R -d "${IONLOG_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE IONLOG_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_result)
if(NOT date_result EQUAL 0)
  message(FATAL_ERROR "Cannot format the release date ${IONLOG_RELEASE_DATE}")
endif()
configure_file(${IONLOG_PACKAGING_DIR}/ionlog.metainfo.xml.in
               ${IONLOG_GENERATED_DIR}/ionlog.metainfo.xml @ONLY)
configure_file(${IONLOG_PACKAGING_DIR}/changelog.in ${IONLOG_GENERATED_DIR}/changelog @ONLY)

# The icon's PNG sizes, rendered from the SVG. Without rsvg-convert (librsvg2-bin) only the SVG
# and the program's own 32x32 PNG are installed; the package build requires it.
option(IONLOG_REQUIRE_ICON_RENDERER "Fail when rsvg-convert is missing (package builds)" OFF)
if(IONLOG_REQUIRE_ICON_RENDERER)
  find_program(IONLOG_RSVG_CONVERT rsvg-convert REQUIRED)
else()
  find_program(IONLOG_RSVG_CONVERT rsvg-convert)
endif()
set(IONLOG_ICON_SIZES 16 22 24 32 48 64 128 256)
set(generated_files)
if(IONLOG_RSVG_CONVERT)
  foreach(size ${IONLOG_ICON_SIZES})
    set(png ${IONLOG_GENERATED_DIR}/icons/${size}x${size}/ionlog.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${IONLOG_GENERATED_DIR}/icons/${size}x${size}
      COMMAND ${IONLOG_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
              ${IONLOG_PACKAGING_DIR}/ionlog.svg
      DEPENDS ${IONLOG_PACKAGING_DIR}/ionlog.svg
      COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
    list(APPEND generated_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found: installing the SVG icon and the 32x32 PNG only")
  install(FILES app/ui/ionlog.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()
install(FILES ${IONLOG_PACKAGING_DIR}/ionlog.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages and the changelog, compressed as Debian wants them (-n: no name or time stamp).
foreach(source ionlog.1 ionlog-demo.1 ionlog-tool.1)
  set(gz ${IONLOG_GENERATED_DIR}/${source}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND gzip -9nc ${IONLOG_PACKAGING_DIR}/${source} > ${gz}
    DEPENDS ${IONLOG_PACKAGING_DIR}/${source}
    COMMENT "Compressing ${source}")
  list(APPEND generated_files ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(
  OUTPUT ${IONLOG_GENERATED_DIR}/changelog.gz
  COMMAND gzip -9nc ${IONLOG_GENERATED_DIR}/changelog > ${IONLOG_GENERATED_DIR}/changelog.gz
  DEPENDS ${IONLOG_GENERATED_DIR}/changelog
  COMMENT "Compressing the changelog")
list(APPEND generated_files ${IONLOG_GENERATED_DIR}/changelog.gz)
add_custom_target(ionlog_packaging_files ALL DEPENDS ${generated_files})

install(FILES ${IONLOG_PACKAGING_DIR}/ionlog.desktop ${IONLOG_PACKAGING_DIR}/ionlog-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Named after its component id, a reverse domain name as AppStream wants (the project has no
# domain of its own, hence the reserved "invalid").
install(FILES ${IONLOG_GENERATED_DIR}/ionlog.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME invalid.ionlog.IonLog.metainfo.xml)
install(FILES ${IONLOG_PACKAGING_DIR}/copyright ${IONLOG_GENERATED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ionlog)

# The Debian package: build/ionlog_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ionlog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${IONLOG_VENDOR})
set(CPACK_PACKAGE_CONTACT ${IONLOG_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${IONLOG_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the binaries link (Qt, libxlsxwriter, libpq, libssl3 for the audit trail's
# SHA-256) come from dpkg-shlibdeps. Beside them: the fonts the grid and the captions need and Qt's
# platform plugins, which are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-liberation2, qt6-qpa-plugins")
# Qt's Russian texts for the file dialogs and message boxes; without them they speak English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "log the readings of a laboratory ion meter
IonLog polls a laboratory ion meter (pH, mV and ion concentrations on up to
five channels) over a serial line and appends every reading to a dBase table
shown live in a grid, which can be annotated, copied to the clipboard, saved
under another name or exported as a spreadsheet workbook.
.
The package holds the program (ionlog), the same with a simulated meter on the
port SIM (ionlog-demo) and a command line over the same code (ionlog-tool).")
include(CPack)
