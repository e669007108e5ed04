# The Debian package (`./build.sh package`, or `cpack` in the build directory): whatever the
# install rules put under /usr, with its library dependencies read from the binaries by
# dpkg-shlibdeps. Written as whirl_VERSION_ARCH.deb into the build directory. Its version is the
# project's (project() in CMakeLists.txt), and lintian finds nothing to say about it
# (tests/package_test.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME whirl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chain of arms twisting on a 16-colour screen")
# Lines of at most 79 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An animation toy: from a small circle at the centre of a 640 x 480, 16-colour\n"
    "screen a pen lays down straight segments, turning and shrinking after every\n"
    "one, and the turn angles drift a little every frame, so the figure slowly\n"
    "twists and morphs.\n"
    ".\n"
    "whirl shows it in a window, steered from the keyboard: new random patterns,\n"
    "the detail, and two traces of the chain's tip instead of the chain.\n"
    "whirl-saver is the same animation as an X screensaver, one picture on every\n"
    "monitor. whirl-capture runs the program headless and writes PNG pictures,\n"
    "GIF and WebP animations and videos of it.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "WHIRL maintainers <maintainers@example.org>")
# Not games: Debian's games live in /usr/games, and this is a toy and a screensaver with nothing
# to win; X programs is where the screensavers' packages are.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The machine-readable copyright file and the changelog, whose newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog whirl_changelog_head LIMIT_COUNT 1)
if(NOT whirl_changelog_head MATCHES "^whirl \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "${whirl_changelog_head}")
endif()
whirl_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install leaves no compiler notes in the programs either, as Debian's own packaging
# does: the C runtime's start files bring theirs in a .comment section that strip keeps.
install(CODE "set(WHIRL_OBJCOPY \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program whirl whirl-capture whirl-saver)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "${WHIRL_OBJCOPY}" --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

# The same package from any builder: dated by the source (cmake/source_date.cmake), which cpack
# takes from SOURCE_DATE_EPOCH for every member of its archives and the gzip headers; and with
# modes that no umask changes: the install rules fix the files' and programs', the scripts below
# the directories' and the outer archive's members'.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/whirl_package_date.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
# Written by cmake/package.cmake: the package's date is the build's, the one in its manual pages.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "@WHIRL_SOURCE_DATE_EPOCH@")
  message(WARNING "SOURCE_DATE_EPOCH is $ENV{SOURCE_DATE_EPOCH}, but the build was configured with "
                  "@WHIRL_SOURCE_DATE_EPOCH@ (@WHIRL_SOURCE_DATE@): the package keeps the build's date; "
                  "configure again with SOURCE_DATE_EPOCH set to change it")
endif()
set(ENV{SOURCE_DATE_EPOCH} @WHIRL_SOURCE_DATE_EPOCH@)
]])
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_directory_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_member_modes.cmake)

# lintian's informational tags that stay, each with its reason (none at present).
set(WHIRL_LINTIAN_ACCEPTED_TAGS "")
include(CPack)
