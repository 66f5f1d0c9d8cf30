# What `cmake --install` adds to the program, and the Debian package that
# CPack makes of it all (`cpack -G DEB` in the build directory).

# A stripped install (cpack here, or `cmake --install --strip`) also drops
# the compiler's .comment and the .note section, as Debian's packages do;
# plain strip keeps both. install(TARGETS) has stripped the binary by now.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(
      COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:pixgrid>\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"strip of the .comment and .note sections failed: \${status}\")
    endif()
  endif()")

# The man page carries the version, the release date (from the changelog,
# cmake/changelog.cmake) and the home page of this build.
configure_file(${PROJECT_SOURCE_DIR}/doc/pixgrid.1 ${PROJECT_BINARY_DIR}/pixgrid.1 @ONLY)
# The changelog, in Debian's format already, goes into the package as it is.
configure_file(${PIXGRID_CHANGELOG} ${PROJECT_BINARY_DIR}/changelog COPYONLY)
# Debian installs man pages and changelogs compressed; -n leaves out the
# time stamp, so the same source gives the same file.
foreach(name pixgrid.1 changelog)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/${name}
    DEPENDS ${PROJECT_BINARY_DIR}/${name}
    COMMENT "Compressing ${name}"
    VERBATIM)
endforeach()
add_custom_target(pixgrid_compressed_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/pixgrid.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/pixgrid.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/pixgrid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/pixgrid.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Beside the scalable icon, the raster ones drawn for the small sizes, where
# the scalable one would blur (tools/icon_pixels.txt).
foreach(size 16 24 32 48)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/pixgrid-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pixgrid.png)
endforeach()

# Debian's machine-readable copyright file: pixgrid's licence, and that of
# the free font the panels' glyphs derive from, in full (so the font's
# licence needs no file of its own here). It names the home page too.
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README links its pictures as doc/pictures/NAME.png: keep that path.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
