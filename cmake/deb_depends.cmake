# Read by CPack as it starts: the package's dependencies, which
# dpkg-shlibdeps finds the built tool linked against. Run here rather than
# by CPack so that a cross-built tool's are found too: in the cross C
# library's folder, whose shlibs name the target's C library with its
# architecture (libc6:arm64), which a package of that architecture leaves
# out.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# Without dpkg-shlibdeps the package would depend on nothing; better no
# package at all.
find_program(VOK_SHLIBDEPS dpkg-shlibdeps)
if(NOT VOK_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing (apt-get install dpkg-dev): the package's dependencies come from it")
endif()
set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "")
set(dirs "")
foreach(dir IN LISTS CPACK_VOK_LIBRARY_DIRS)
  list(APPEND dirs "-l${dir}")
endforeach()
execute_process(COMMAND ${VOK_SHLIBDEPS} ${dirs} -O "${CPACK_VOK_TOOL}"
                WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE found ERROR_VARIABLE errors RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}")
if(failed OR NOT found MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps ${CPACK_VOK_TOOL}: ${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} " " " found "${found}")
string(REGEX REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}(,|$)" "\\1" found "${found}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
