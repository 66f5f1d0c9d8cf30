# The release's version and date are written once, in the top entry of
# doc/changelog (Debian's changelog format, which the package ships). Read
# before project(), which takes the version from here:
#   PIXGRID_CHANGELOG_VERSION  e.g. 1.0.0
#   PIXGRID_RELEASE_DATE       e.g. 2026-12-22, the date of the man page
# and, for the AppStream metainfo, pixgrid_changelog_releases_xml(): every
# entry, so that the releases a software centre lists are the changelog's.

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

# pixgrid_changelog_date(TRAILER OUT CHANGELOG): the date of an entry's
# trailer " -- NAME <ADDRESS>  Tue, 22 Dec 2026 04:00:00 +0000" as 2026-12-22.
function(pixgrid_changelog_date trailer out changelog)
  if(NOT trailer MATCHES
     ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: no date in an entry's trailer: ${trailer}")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month '${CMAKE_MATCH_2}' in ${trailer}")
  endif()
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month 0${month})
  endif()
  if(day MATCHES "^[0-9]$")
    set(day 0${day})
  endif()
  set(${out} ${year}-${month}-${day} PARENT_SCOPE)
endfunction()

# The top entry's trailer. A date from the source, never the build's clock:
# the same source makes the same man page.
file(STRINGS ${PIXGRID_CHANGELOG} pixgrid_trailer LIMIT_COUNT 1 REGEX "^ -- ")
pixgrid_changelog_date("${pixgrid_trailer}" PIXGRID_RELEASE_DATE ${PIXGRID_CHANGELOG})

# pixgrid_xml_item(TEXT LIST): appends TEXT, escaped, as an <li> to LIST.
function(pixgrid_xml_item text list)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${list} "${${list}}          <li>${text}</li>\n" PARENT_SCOPE)
endfunction()

# pixgrid_changelog_releases_xml(CHANGELOG OUT): every entry of CHANGELOG,
# newest first as there, as AppStream <release> elements, each with its items as
# a list. The items are plain text: "  * " begins one, deeper indented lines
# go on with it.
function(pixgrid_changelog_releases_xml changelog out)
  file(READ ${changelog} text)
  # A list of lines, with the changelog's own semicolons kept out of the
  # list's way until the end.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(xml "")
  set(version "")
  set(items "")
  set(item "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^pixgrid \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)")
      if(NOT item STREQUAL "")
        pixgrid_xml_item("${item}" items)
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- ")
      if(version STREQUAL "" OR item STREQUAL "")
        message(FATAL_ERROR "${changelog}: a trailer without a heading or items: ${line}")
      endif()
      pixgrid_xml_item("${item}" items)
      pixgrid_changelog_date("${line}" date ${changelog})
      string(APPEND xml "    <release version=\"${version}\" date=\"${date}\">\n"
                        "      <description>\n        <ul>\n${items}        </ul>\n"
                        "      </description>\n    </release>\n")
      set(version "")
      set(items "")
      set(item "")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" xml "${xml}")
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()
