# What `make install` puts in place, and the Debian package made of it: the
# tool and its manual page, nothing else.
include(GNUInstallDirs)

install(TARGETS vokcolor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vokcolor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
