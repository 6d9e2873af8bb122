# The Debian package made by scripts/package: the three programs, a manual page for each made by
# help2man from the built program's --help, the menu entry with the program's icon, and the
# dependencies that dpkg-shlibdeps reads from the shared libraries. Ordinary builds leave it off,
# so they need neither help2man nor dpkg-dev.
option(QOVA_PACKAGE "Make the manual pages and the Debian package" OFF)
if(NOT QOVA_PACKAGE)
  return()
endif()
if(NOT (QOVA_BUILD_GUI AND QOVA_BUILD_TOOLS))
  message(FATAL_ERROR "QOVA_PACKAGE needs QOVA_BUILD_GUI and QOVA_BUILD_TOOLS: the package holds every program")
endif()

set(QOVA_PACKAGE_MAINTAINER "QOVA-TK3 maintainers <maintainers@qova-tk3.invalid>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(QOVA_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# One manual page per program. The window prints its help before it creates the application
# object, so it needs no display; the offscreen platform is set all the same, so that a build
# machine without a display never fails here. The version is given rather than asked for, as
# the programs have no --version. gzip -n keeps time stamps out of the package.
set(QOVA_MANUAL_PAGES)
function(qova_manual_page program summary)
  set(page ${QOVA_PACKAGING_OUT}/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --section=1 --name=${summary}
            --version-string=${PROJECT_VERSION} --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program}
    COMMENT "Manual page of ${program}"
    VERBATIM)
  set(QOVA_MANUAL_PAGES ${QOVA_MANUAL_PAGES} ${page}.gz PARENT_SCOPE)
endfunction()
qova_manual_page(qova-tk3 "configuration and test tool for the QOVA-TK3 motor driver")
qova_manual_page(qova-tk3-cli "command-line tool for the QOVA-TK3 motor driver")
qova_manual_page(qova-tk3-sim "simulated QOVA-TK3 motor driver on a pseudo-terminal or serial port")

# A native package carries its Debian changelog as changelog.gz; its version is the project's.
# The date follows SOURCE_DATE_EPOCH when that is set, for a reproducible package.
string(TIMESTAMP QOVA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${QOVA_PACKAGING_OUT}/changelog.text @ONLY)
set(changelog ${QOVA_PACKAGING_OUT}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${QOVA_PACKAGING_OUT}/changelog.text ${QOVA_PACKAGING_OUT}/changelog
  COMMAND ${GZIP} -9nf ${QOVA_PACKAGING_OUT}/changelog
  DEPENDS ${QOVA_PACKAGING_OUT}/changelog.text
  COMMENT "Debian changelog"
  VERBATIM)
add_custom_target(qova_package_files ALL DEPENDS ${QOVA_MANUAL_PAGES} ${changelog})

install(FILES ${QOVA_MANUAL_PAGES} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qova-tk3.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/qova_icon.png
        DESTINATION share/icons/hicolor/64x64/apps RENAME qova-tk3.png)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION share/doc/qova-tk3)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qova-tk3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${QOVA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and test tool for the QOVA-TK3 motor driver")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A folder of its own, so that scripts/package can empty it and leave exactly one package there.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/deb)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Chinese texts and the font the windows are laid out for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wqy-microhei")
set(CPACK_STRIP_FILES ON)
include(CPack)
