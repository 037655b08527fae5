# kivo-comets as a Debian package: "cpack -G DEB" in a configured and built tree
# (scripts/package-deb.sh does both) makes
#   xscreensaver-screensaver-kivo-comets_<version>_<arch>.deb
# from what "cmake --install" puts under /usr: the hack, its XML, the
# kivo-comets-install command, the manual page, and the copyright and README.Debian notes.
if(KIVO_WIN32 OR NOT TARGET kivo-comets)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xscreensaver-screensaver-kivo-comets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KIVO_CompanyName}")
set(CPACK_PACKAGE_CONTACT "${KIVO_CompanyName}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "burning comets over the desktop, an xscreensaver hack")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kivo Comets: comets streak across a picture of the desktop, crash into it\n"
    "and leave fires and scorch marks behind. Each user adds it to their list of\n"
    "programs with kivo-comets-install.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ENHANCES xscreensaver)
# Depends from the libraries the programs link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package of a sanitizer build would pull in the sanitizers' runtimes: refuse it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/kivo-deb-check.cmake)
include(CPack)
