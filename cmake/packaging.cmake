# What `make install` puts in place, and the Debian package made of it: the
# tool and its manual page, nothing else.
include(GNUInstallDirs)

install(TARGETS vokcolor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vokcolor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `make package`: a Debian package. Its dependencies are what dpkg-shlibdeps
# finds the binary linked against (the C library alone: the tool reads
# terminfo itself), never a list kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vokcolor)
set(CPACK_PACKAGE_VENDOR "vokcolor developers")
set(CPACK_PACKAGE_CONTACT "vokcolor developers <vokcolor@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of the long description as Debian wants them: short, "." alone
# between paragraphs (CPack indents each by one space).
set(CPACK_PACKAGE_DESCRIPTION [=[
vokcolor edits the screen colours that the vok text editor keeps inside
its own executable, vok.exe: a block of 28 bytes holding seven text
attributes for monochrome displays and seven for colour displays.
.
It shows the editor's screen painted in the colours being edited, with a
chart of the 128 PC text attributes, previews every change at once, and
writes the block back in place, changing no other byte of the file.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
include(CPack)
