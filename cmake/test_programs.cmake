# The tests' programs. Each case is named <prefix><suite>.<case> and carries
# the label of the tier it runs in, so that `ctest -L <tier>` runs one tier:
#   quick        in-process, the modules linked in, no display server: seconds
#                (scripts/test --quick)
#   xvfb         the real program, or the modules, on a private Xvfb
#   xorg         the real program on a private Xorg with the dummy driver:
#                several monitors and real mode switches (root only)
#   compositors  the real program on Wayland compositors: weston, sway, cage,
#                KWin and GNOME's shell, each started for the run
#   guests       the real program on the Linux console of a QEMU guest, one
#                guest a case (plain build only)
#   package      the Debian package built, checked, unpacked and run
#   fuzz         the font module under libFuzzer (built with clang)
# Apart from the tiers, the label nodisplay marks the tests that need no
# display server of any kind and nothing beyond the build's packages, as a
# distribution's build can run them (doc/PACKAGING.md): most of quick.
set(PIXGRID_TEST_TIERS quick xvfb xorg compositors guests package fuzz)

# Fails the configuration for a label that is not a tier.
function(pixgrid_check_tier tier)
  if(NOT tier IN_LIST PIXGRID_TEST_TIERS)
    message(FATAL_ERROR "test tier '${tier}' is none of: ${PIXGRID_TEST_TIERS}")
  endif()
endfunction()

# pixgrid_add_test(NAME <program> SOURCES <file>... PREFIX <prefix> LABEL <tier> [NODISPLAY]
#                  [LINKS <target>...] [DEPENDS <target>...] [DEFINITIONS <definition>...]
#                  [PROPERTIES <name> <value>...] [TIERS <tier> <filter>...]
#                  [LOCKED <filter> <lock>] [ONE_TEST <name>])
# A GoogleTest program of the current folder, linked with GoogleTest's main,
# the project's warnings and LINKS, built after DEPENDS (what its cases run),
# and its cases found by gtest discovery, each with PROPERTIES and labelled
# LABEL (and nodisplay with NODISPLAY). TIERS gives other tiers to the cases
# matching each gtest filter (a program with in-process cases beside those
# that start a server); LOCKED runs the cases matching the filter one at a
# time, holding the resource lock. ONE_TEST makes the program a single test
# of that name instead, for cases that share a suite fixture: discovery
# would run each on its own.
function(pixgrid_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NODISPLAY" "NAME;PREFIX;LABEL;ONE_TEST"
                        "SOURCES;LINKS;DEPENDS;DEFINITIONS;PROPERTIES;TIERS;LOCKED")
  if(NOT arg_NAME OR NOT arg_SOURCES OR NOT arg_LABEL OR (NOT arg_PREFIX AND NOT arg_ONE_TEST))
    message(FATAL_ERROR "pixgrid_add_test needs NAME, SOURCES, LABEL and PREFIX or ONE_TEST")
  endif()
  pixgrid_check_tier(${arg_LABEL})
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE pixgrid_warnings ${arg_LINKS} GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${arg_NAME} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${arg_NAME} ${arg_DEPENDS})
  endif()
  if(arg_ONE_TEST)
    add_test(NAME ${arg_ONE_TEST} COMMAND ${arg_NAME})
    set_tests_properties(${arg_ONE_TEST} PROPERTIES LABELS ${arg_LABEL} ${arg_PROPERTIES})
    return()
  endif()
  if(arg_NODISPLAY AND (arg_TIERS OR arg_LOCKED))
    message(FATAL_ERROR "pixgrid_add_test: NODISPLAY is for a program of one tier")
  endif()

  # Each subset is found on its own, with its own filter; the rest are
  # those that match none of them.
  set(rest "")
  while(arg_TIERS)
    list(POP_FRONT arg_TIERS tier filter)
    pixgrid_check_tier(${tier})
    gtest_discover_tests(${arg_NAME} TEST_PREFIX ${arg_PREFIX} TEST_FILTER ${filter}
      DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${tier} ${arg_PROPERTIES})
    list(APPEND rest ${filter})
  endwhile()
  if(arg_LOCKED)
    list(POP_FRONT arg_LOCKED filter lock)
    gtest_discover_tests(${arg_NAME} TEST_PREFIX ${arg_PREFIX} TEST_FILTER ${filter}
      DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${arg_LABEL} RESOURCE_LOCK ${lock} ${arg_PROPERTIES})
    list(APPEND rest ${filter})
  endif()
  set(rest_filter "*")
  if(rest)
    list(JOIN rest ":" rest)
    set(rest_filter "-${rest}")
  endif()
  gtest_discover_tests(${arg_NAME} TEST_PREFIX ${arg_PREFIX} TEST_FILTER ${rest_filter}
    DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${arg_LABEL} ${arg_PROPERTIES})
  # A second label can't pass through discovery's properties, which lose a
  # list's separators on the way to ctest: ctest reads this after the
  # discovered cases, from the list that discovery leaves.
  if(arg_NODISPLAY)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${arg_NAME}_TESTS)\n"
      "  set_tests_properties(\${${arg_NAME}_TESTS} PROPERTIES LABELS \"${arg_LABEL};nodisplay\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
