# The Windows programs as Windows software: one folder holding ionlog.exe, ionlog-demo.exe and
# ionlog-tool.exe (static, nothing else needed beside them), the licence texts and the manual
# pages as text; the setup program ionlog-<version>-setup.exe (CPack's NSIS generator, Debian's
# makensis) and the same folder as a portable ionlog-<version>-win64.zip. Included by
# CMakeLists.txt for a Windows build of the program; `cpack` in the build folder makes both.
#
# The setup program installs for every user of the computer into Program Files\IonLog and
# registers that folder under HKEY_LOCAL_MACHINE\Software\<vendor>\IonLog; a program started from
# the registered folder is the installed copy and keeps the user's files in the user's own folders
# (app/data_folder.h, whose kInstallRegistryKey names the same key).

set(IONLOG_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(IONLOG_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS ionlog ionlog-demo ionlog-tool RUNTIME DESTINATION .)
# LICENSE.txt: who holds the copyright and under which licence, then the GPL's whole text; the
# setup program's licence page shows the same file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE IONLOG_GPL_TEXT)
file(WRITE ${IONLOG_GENERATED_DIR}/LICENSE.txt
     "IonLog\nCopyright 2026 The IonLog developers\n\n"
     "IonLog is free software: you can redistribute it and/or modify it under the terms of the\n"
     "GNU General Public License as published by the Free Software Foundation, either version 3\n"
     "of the License, or (at your option) any later version. It is distributed in the hope that\n"
     "it will be useful, but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
     "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. The libraries it is built with are\n"
     "listed in THIRD-PARTY.txt beside this file.\n\n${IONLOG_GPL_TEXT}")
install(FILES ${IONLOG_GENERATED_DIR}/LICENSE.txt DESTINATION .)
install(FILES ${IONLOG_PACKAGING_DIR}/third-party.txt DESTINATION . RENAME THIRD-PARTY.txt)
# Qt's Russian texts (the file dialogs', the message boxes'), built for the same Qt version as the
# Windows Qt: "translations" beside the programs, where they look first. The build folder gets a
# copy too, for the programs and the tests run from it.
set(IONLOG_QT_RUSSIAN /usr/share/qt6/translations/qtbase_ru.qm)
if(NOT EXISTS ${IONLOG_QT_RUSSIAN})
  message(FATAL_ERROR "${IONLOG_QT_RUSSIAN} is missing: install qt6-translations-l10n")
endif()
file(COPY ${IONLOG_QT_RUSSIAN} DESTINATION ${CMAKE_BINARY_DIR}/translations)
install(FILES ${IONLOG_QT_RUSSIAN} DESTINATION translations)

# The manual pages as plain UTF-8 text (groff of the build machine), readable in Notepad.
find_program(IONLOG_GROFF groff REQUIRED)
set(manual_texts)
foreach(page ionlog ionlog-demo ionlog-tool)
  set(text ${IONLOG_GENERATED_DIR}/${page}.txt)
  # A page that only points at another (".so man1/ionlog.1") is that page.
  set(source ${IONLOG_PACKAGING_DIR}/${page}.1)
  file(STRINGS ${source} first_line LIMIT_COUNT 1)
  if(first_line MATCHES "^\\.so man1/(.+)$")
    set(source ${IONLOG_PACKAGING_DIR}/${CMAKE_MATCH_1})
  endif()
  add_custom_command(
    OUTPUT ${text}
    COMMAND ${IONLOG_GROFF} -k -man -Tutf8 -P-cbou ${source} > ${text}
    DEPENDS ${source}
    COMMENT "The manual page ${page}(1) as text")
  list(APPEND manual_texts ${text})
endforeach()
add_custom_target(ionlog_manual_texts ALL DEPENDS ${manual_texts})
install(FILES ${manual_texts} DESTINATION doc)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME IonLog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${IONLOG_VENDOR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Log the readings of a laboratory ion meter")
set(CPACK_PACKAGE_INSTALL_DIRECTORY IonLog)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY IonLog)
set(CPACK_RESOURCE_FILE_LICENSE ${IONLOG_GENERATED_DIR}/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
# The setup program and the .zip are named per generator (cmake/cpack_file_names.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_file_names.cmake)
# cmake/nsis/NSIS.template.in: CMake's template, made 64-bit.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)

set(CPACK_NSIS_PACKAGE_NAME IonLog)
set(CPACK_NSIS_DISPLAY_NAME IonLog)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${IONLOG_PACKAGING_DIR}/ionlog.ico)
set(CPACK_NSIS_MUI_UNIICON ${IONLOG_PACKAGING_DIR}/ionlog.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME ionlog.exe)
set(CPACK_NSIS_CONTACT "ionlog@ionlog.invalid")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# Start-menu entries: the program and the demo (working folder: the install folder; an installed
# copy moves to the user's own folder itself), the uninstaller, and a console in which
# ionlog-tool is found. The system PATH is left alone: the template's editor of it cuts a long
# PATH to NSIS's string length.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES ionlog IonLog ionlog-demo "IonLog Demo")
set(IONLOG_CONSOLE_LINK "$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\IonLog Console.lnk")
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '${IONLOG_CONSOLE_LINK}' '$SYSDIR\\\\cmd.exe' '/k set PATH=$INSTDIR;%PATH%'")
# The uninstaller names the Start-menu folder MUI_TEMP.
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "Delete '$SMPROGRAMS\\$MUI_TEMP\\IonLog Console.lnk'")

include(CPack)
