# The installed program, laid out as GNUInstallDirs and the freedesktop
# conventions say, under any prefix (the program finds its data relative to its
# own folder: cmake/ProgramInfo.cmake):
#
#   bin/corvan
#   share/corvan/reports/*.rpt                     the report definitions
#   share/applications/<id>.desktop                the menu entry
#   share/metainfo/<id>.metainfo.xml               the software centre's description
#   share/icons/hicolor/<size>/apps/<id>.png|svg   the icon
#
# The string table and the manuals are compiled into the program; Qt's own
# texts in Italian come from Qt's translations (qt6-translations-l10n).
install(TARGETS corvan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/reports/
  DESTINATION ${CORVAN_INSTALL_DATADIR}/reports FILES_MATCHING PATTERN "*.rpt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${CORVAN_DESKTOP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${CORVAN_DESKTOP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${CORVAN_DESKTOP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${CORVAN_DESKTOP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh).
# The libraries it needs are found by dpkg-shlibdeps from the executable; Qt's
# platform plugins are loaded at run time, not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvan)
set(CPACK_PACKAGE_VENDOR "The Corvan developers")
set(CPACK_PACKAGE_CONTACT "The Corvan developers <corvan@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepaid token ledger of a telephone support line")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Corvan keeps the prepaid tokens of a telephone support service. Customers buy\n"
  "tokens; every support call (timed on a running clock, one token per started six\n"
  "minutes), written service report or other event uses them up. Operators keep\n"
  "customers and movements, time calls, print and preview lists, look at\n"
  "statistics and export the archive, in Italian or English.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
