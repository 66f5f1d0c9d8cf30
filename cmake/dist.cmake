# The release tarball: cmake -DSOURCE_DIR=... -DNAME=pixgrid-VERSION
#   -DOUTPUT=.../pixgrid-VERSION.tar.xz -P dist.cmake
# git decides what is in it: the tracked files (a new file counts once it is
# added), as the working tree has them, so that a change can be tested
# before it is committed; untracked files never. A clean tree gives the
# commit's tarball, the same bytes each time.
foreach(setting SOURCE_DIR NAME OUTPUT)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "dist.cmake: -D${setting}=... missing")
  endif()
endforeach()
find_program(GIT git)
find_program(XZ xz)
if(NOT GIT OR NOT XZ)
  message(FATAL_ERROR "the release tarball needs git and xz")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE_DIR} is no git checkout: the release tarball is made from one")
endif()
# A commit of the working tree's tracked files that touches no branch, the
# index or the tree itself; nothing when the tree is clean.
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} stash create
                OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git stash create failed in ${SOURCE_DIR}")
endif()
if(tree STREQUAL "")
  set(tree HEAD)
endif()
# One thread, so that xz's output does not depend on the machine; the
# modes 755 and 644 rather than git's usual 775 and 664.
execute_process(
  COMMAND ${GIT} -C ${SOURCE_DIR} -c "tar.tar.xz.command=${XZ} -c -T1" -c tar.umask=0022 archive
          --format=tar.xz --prefix=${NAME}/ -o ${OUTPUT}.new ${tree}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "git archive failed: ${status}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
message(STATUS "${OUTPUT}")
