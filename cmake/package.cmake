# The Debian package (`./build.sh package`, or `cpack` in the build directory): whatever the
# install rules put under /usr, with its library dependencies read from the binaries by
# dpkg-shlibdeps. Written as whirl_VERSION_ARCH.deb into the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME whirl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chain of arms twisting on a 16-colour screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A full-screen animation toy: from a small circle at the centre of a 640 x 480, 16-colour\n"
    "screen a pen lays down straight segments, turning and shrinking after every one, and the\n"
    "turn angles drift a little every frame, so the figure slowly twists and morphs. Keys make\n"
    "new random patterns, set the detail and switch to traces of the chain's tip.\n"
    "whirl-capture runs the same program headless and writes PNG and GIF pictures.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "WHIRL maintainers <maintainers@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
