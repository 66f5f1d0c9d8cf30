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

# The home page ends in a slash: the help panel adds "linux/" to it, and
# the metainfo the screenshots' names. Software centres fetch the
# screenshots, so https.
if(NOT PIXGRID_HOME_PAGE MATCHES "^https://[^/]+/(.*/)?$")
  message(FATAL_ERROR "PIXGRID_HOME_PAGE '${PIXGRID_HOME_PAGE}' is no https:// address "
                      "ending in a slash")
endif()
# Reverse DNS, as AppStream wants it: three names or more joined by dots,
# each beginning with a letter.
if(NOT PIXGRID_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$"
   OR NOT PIXGRID_APP_ID MATCHES "\\..*\\.")
  message(FATAL_ERROR "PIXGRID_APP_ID '${PIXGRID_APP_ID}' is no reverse-DNS id "
                      "such as org.example.pixgrid")
endif()

# What the package and the metainfo say the program is, and who makes it.
set(CPACK_PACKAGE_VENDOR "the pixgrid developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test patterns for adjusting and checking LCD monitors")
# One string with line breaks of its own: the control file wants short lines.
set(CPACK_PACKAGE_DESCRIPTION "\
pixgrid fills the screen with one test pattern in one colour: solid fill,
vertical, horizontal or diagonal lines, crosshatch or dots, in red, green,
blue, white or black. Keys change the colour, the pattern, the spacing and
the position of the lines. One-pixel lines show whether an analog input
samples at the right clock and phase, solid fills show stuck pixels, and
fine patterns show the artefacts of a scaler.")

# ---- the AppStream metainfo ----
# Software centres list pixgrid from this file. The summary is the
# package's, with a capital; the description and the developer the
# package's; the categories the desktop entry's; the releases the
# changelog's entries.
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 pixgrid_first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 pixgrid_rest)
string(TOUPPER "${pixgrid_first}" pixgrid_first)
set(PIXGRID_METAINFO_SUMMARY "${pixgrid_first}${pixgrid_rest}")
string(REPLACE "&" "&amp;" PIXGRID_METAINFO_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
string(REPLACE "<" "&lt;" PIXGRID_METAINFO_DESCRIPTION "${PIXGRID_METAINFO_DESCRIPTION}")
string(REPLACE ">" "&gt;" PIXGRID_METAINFO_DESCRIPTION "${PIXGRID_METAINFO_DESCRIPTION}")
string(REPLACE "\n" "\n    " PIXGRID_METAINFO_DESCRIPTION "${PIXGRID_METAINFO_DESCRIPTION}")
file(READ ${PROJECT_SOURCE_DIR}/data/pixgrid.desktop pixgrid_desktop)
if(NOT pixgrid_desktop MATCHES "\nCategories=([^\n]*)")
  message(FATAL_ERROR "data/pixgrid.desktop has no Categories")
endif()
set(pixgrid_categories "${CMAKE_MATCH_1}")  # ;-separated, as a CMake list is
set(PIXGRID_METAINFO_CATEGORIES "")
foreach(category IN LISTS pixgrid_categories)
  if(NOT category STREQUAL "")
    string(APPEND PIXGRID_METAINFO_CATEGORIES "    <category>${category}</category>\n")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/pixgrid.desktop)
pixgrid_changelog_releases_xml(${PIXGRID_CHANGELOG} PIXGRID_METAINFO_RELEASES)
configure_file(${PROJECT_SOURCE_DIR}/data/pixgrid.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${PIXGRID_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${PIXGRID_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The desktop entry is named by the id, as the metainfo's launchable says.
install(FILES ${PROJECT_SOURCE_DIR}/data/pixgrid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${PIXGRID_APP_ID}.desktop)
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
# The README links its pictures as doc/pictures/NAME.png; installed, they
# sit beside it in pictures/ (a doc/ inside the doc directory would say
# "doc" twice), and its copy links them there.
# Written through configure_file, which touches the copy only when it
# changes and reads the README again when the README changes.
file(READ ${PROJECT_SOURCE_DIR}/README.md pixgrid_readme)
string(REPLACE "](doc/pictures/" "](pictures/" pixgrid_readme "${pixgrid_readme}")
file(WRITE ${PROJECT_BINARY_DIR}/README.md.new "${pixgrid_readme}")
configure_file(${PROJECT_BINARY_DIR}/README.md.new ${PROJECT_BINARY_DIR}/README.md COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_BINARY_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB pixgrid_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/pictures/*.png)
install(FILES ${pixgrid_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/pictures)

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixgrid)
set(CPACK_PACKAGE_CONTACT "pixgrid developers <developers@pixgrid.example.org>")
# No CPACK_PACKAGING_INSTALL_PREFIX: the DEB generator installs below /usr
# by itself, and the setting would reach any other generator too (the
# source package's files all sat in usr/).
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
include(CPack)
# CPack's source package sweeps up whatever lies in the source folder (test
# logs, editors' files, a build tree of another name). The release tarball
# is the dist target's below, of the files git keeps; without this file
# there is no package_source target to make another.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)

# ---- the release tarball ----
# `cmake --build BUILD --target dist` writes BUILD/pixgrid-VERSION.tar.xz:
# the files git tracks, as the working tree has them, in pixgrid-VERSION/,
# less those that .gitattributes marks export-ignore. A git checkout only.
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DNAME=pixgrid-${PROJECT_VERSION} -DOUTPUT=${PROJECT_BINARY_DIR}/pixgrid-${PROJECT_VERSION}.tar.xz
          -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
  COMMENT "Making pixgrid-${PROJECT_VERSION}.tar.xz"
  VERBATIM)
