# The release's version and date are written once, in the top entry of
# doc/changelog (Debian's changelog format, which the package ships). Read
# before project(), which takes the version from here:
#   PIXGRID_CHANGELOG_VERSION  e.g. 1.0.0
#   PIXGRID_RELEASE_DATE       e.g. 2026-12-22, the date of the man page

set(PIXGRID_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../doc/changelog)
get_filename_component(PIXGRID_CHANGELOG ${PIXGRID_CHANGELOG} ABSOLUTE)

# The top entry's first line: "pixgrid (VERSION) DISTRIBUTION; urgency=..."
file(STRINGS ${PIXGRID_CHANGELOG} pixgrid_heading LIMIT_COUNT 1 REGEX "^pixgrid \\(")
if(NOT pixgrid_heading MATCHES "^pixgrid \\(([0-9]+(\\.[0-9]+)*)\\) ")
  # project() takes only dotted numbers: a Debian revision has no place here.
  message(FATAL_ERROR "${PIXGRID_CHANGELOG}: the top entry does not begin "
                      "\"pixgrid (VERSION) \" with a dotted number: ${pixgrid_heading}")
endif()
set(PIXGRID_CHANGELOG_VERSION ${CMAKE_MATCH_1})

# Its trailer: " -- NAME <ADDRESS>  Tue, 22 Dec 2026 04:00:00 +0000"
file(STRINGS ${PIXGRID_CHANGELOG} pixgrid_trailer LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT pixgrid_trailer MATCHES
   ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${PIXGRID_CHANGELOG}: no date in the top entry's trailer: "
                      "${pixgrid_trailer}")
endif()
set(pixgrid_day ${CMAKE_MATCH_1})
set(pixgrid_year ${CMAKE_MATCH_3})
set(pixgrid_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND pixgrid_months ${CMAKE_MATCH_2} pixgrid_month)
if(pixgrid_month LESS 0)
  message(FATAL_ERROR "${PIXGRID_CHANGELOG}: no month '${CMAKE_MATCH_2}' in ${pixgrid_trailer}")
endif()
math(EXPR pixgrid_month "${pixgrid_month} + 1")
if(pixgrid_month LESS 10)
  set(pixgrid_month 0${pixgrid_month})
endif()
if(pixgrid_day MATCHES "^[0-9]$")
  set(pixgrid_day 0${pixgrid_day})
endif()
# A date from the source, never the build's clock: the same source makes
# the same man page.
set(PIXGRID_RELEASE_DATE ${pixgrid_year}-${pixgrid_month}-${pixgrid_day})
