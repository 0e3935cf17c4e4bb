# Run by CPack on the staged files, before it packs them.

# Without dpkg-shlibdeps CPack quietly makes a package that depends on
# nothing; better no package at all.
find_program(VOK_SHLIBDEPS dpkg-shlibdeps)
if(NOT VOK_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing (apt-get install dpkg-dev): the package's dependencies come from it")
endif()

# Debian packages carry their manual pages gzipped, without a name or time
# stamp, so that each build is the same.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page}: ${failed}")
  endif()
endforeach()
