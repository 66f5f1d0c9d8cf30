# The metainfo's releases from a changelog of two entries, with text that
# XML must escape, a semicolon (CMake's list separator), an item over three
# lines and a one-digit day, against the elements written out by hand.
# usage: cmake -DSOURCE_DIR=... -P releases_test.cmake
include(${SOURCE_DIR}/cmake/changelog.cmake)
set(here ${SOURCE_DIR}/tests/package)
pixgrid_changelog_releases_xml(${here}/two_releases.changelog xml)
file(READ ${here}/two_releases.xml expected)
if(NOT xml STREQUAL expected)
  message(FATAL_ERROR "releases from two_releases.changelog:\n${xml}\nexpected:\n${expected}")
endif()
