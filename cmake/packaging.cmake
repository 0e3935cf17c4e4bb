# What `make install` puts in place, and the Debian package made of it: the
# tool and its manual page, nothing else.
include(GNUInstallDirs)

install(TARGETS vokcolor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vokcolor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `make package`: a Debian package, for the architecture the tool is built
# for. Its dependencies are what dpkg-shlibdeps finds the binary linked
# against (the C library alone: the tool reads terminfo itself), never a
# list kept by hand. The Windows program is packed as a zip.
include(${CMAKE_CURRENT_LIST_DIR}/debian_arch.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
if(VOK_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VOK_DEBIAN_ARCH})
endif()
set(CPACK_VOK_TOOL ${PROJECT_BINARY_DIR}/vokcolor)
# A cross compiler's C library is in a folder of its own.
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6 OUTPUT_VARIABLE libc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${libc}")
    get_filename_component(CPACK_VOK_LIBRARY_DIRS "${libc}" DIRECTORY)
    get_filename_component(CPACK_VOK_LIBRARY_DIRS "${CPACK_VOK_LIBRARY_DIRS}" REALPATH)
  endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/deb_depends.cmake)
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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
include(CPack)
