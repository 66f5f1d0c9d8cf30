# What `cmake --install` adds to the program, and the Debian package that
# CPack makes of it all (`cpack -G DEB` in the build directory).

# The man page carries the version and the home page of this build.
configure_file(${PROJECT_SOURCE_DIR}/doc/pixgrid.1 ${PROJECT_BINARY_DIR}/pixgrid.1 @ONLY)
# Debian installs man pages compressed; -n leaves out the time stamp, so the
# same source gives the same file.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/pixgrid.1.gz
  COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/pixgrid.1
  DEPENDS ${PROJECT_BINARY_DIR}/pixgrid.1
  COMMENT "Compressing the man page"
  VERBATIM)
add_custom_target(pixgrid_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/pixgrid.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/pixgrid.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/data/pixgrid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The README links its pictures as doc/pictures/NAME.png: keep that path.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The panels' glyphs derive from a free font whose licence travels with them.
install(FILES ${PROJECT_SOURCE_DIR}/tools/FONT-LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB pixgrid_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/pictures/*.png)
install(FILES ${pixgrid_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc/pictures)

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixgrid)
set(CPACK_PACKAGE_VENDOR "the pixgrid developers")
set(CPACK_PACKAGE_CONTACT "pixgrid developers <developers@pixgrid.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test patterns for adjusting and checking LCD monitors")
# One string with line breaks of its own: the control file wants short lines.
set(CPACK_PACKAGE_DESCRIPTION "\
pixgrid fills the screen with one test pattern in one colour: solid fill,
vertical, horizontal or diagonal lines, crosshatch or dots, in red, green,
blue, white or black. Keys change the colour, the pattern, the spacing and
the position of the lines. One-pixel lines show whether an analog input
samples at the right clock and phase, solid fills show stuck pixels, and
fine patterns show the artefacts of a scaler.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pixgrid_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PIXGRID_HOME_PAGE})
# Depends comes from dpkg-shlibdeps reading the binary, so it names the
# packages of the libraries that were really linked, with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Without these, directories and control files take the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# `make package_source` would otherwise sweep up build trees and .git.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "\\\\.swp$")
include(CPack)
