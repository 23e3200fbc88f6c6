# Read by cpack once per generator: ionlog-<version>-setup.exe and ionlog-<version>-win64.zip.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "ionlog-${CPACK_PACKAGE_VERSION}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "ionlog-${CPACK_PACKAGE_VERSION}-win64")
endif()
