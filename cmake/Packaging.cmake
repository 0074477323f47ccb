# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts beside the programs (the udev rule, the zsh and
# fish completions, the window's man page, the copyright file), and the Debian
# package `cpack -G DEB` builds from it in the build directory. The programs,
# their bash completions and the other man pages are installed by their own
# directories.
include(GNUInstallDirs)

# udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d, never
# /usr/local/lib/udev/rules.d: a /usr/local install leaves the rule there to be
# copied or linked into /etc/udev/rules.d (see the README).
set(ZELKO_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule is installed, relative to the prefix or absolute")
install(FILES ${CMAKE_SOURCE_DIR}/data/udev/60-zelko.rules DESTINATION ${ZELKO_UDEV_RULES_DIR})

# Debian's zsh reads vendor-completions; fish reads vendor_completions.d.
install(FILES ${CMAKE_SOURCE_DIR}/data/zsh-completion/_zelko-cli
              ${CMAKE_SOURCE_DIR}/data/zsh-completion/_zi1sim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/data/fish-completion/zelko-cli.fish
              ${CMAKE_SOURCE_DIR}/data/fish-completion/zi1sim.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

if(ZELKO_BUILD_GUI)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/man/zelko.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The open board's firmware, for its bootloader, when avr-gcc built it.
if(TARGET zi1-open AND ZI1_OPEN_HEX)
  install(FILES ${ZI1_OPEN_HEX} DESTINATION ${CMAKE_INSTALL_DATADIR}/zelko)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelko)

# ---- The Debian package --------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zelko")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The ZELKO developers")
set(CPACK_PACKAGE_CONTACT "ZELKO maintainers <maintainers@zelko.invalid>")
set(ZELKO_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "in-system programmer for Atmel AVR and AT89S microcontrollers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"ZELKO drives a ZI1 programmer board on a serial port to program 86 Atmel AVR
and AT89S microcontrollers. It loads Intel HEX, EEP and binary images,
programs, reads, verifies and blank-checks the chip, erases it, reads,
programs and verifies lock and fuse bits, keeps project files, and runs a
one-click or unattended auto-program sequence with serial-number counters,
in English or Russian.
.
The package holds the Qt window (zelko), the command-line programmer
(zelko-cli), the board simulator (zi1sim), their manual pages and shell
completions, and a udev rule for USB-serial adapters.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELKO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The shared libraries' packages come from dpkg-shlibdeps (dpkg-dev). Qt loads
# its platform and image plugins at run time, out of sight of dpkg-shlibdeps:
# the X11 (xcb) platform plugin ships in libqt6gui6 (already a dependency of
# the window), the SVG icon engine that draws the window's icon in libqt6svg6,
# and Wayland's platform plugin in qt6-wayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebStaging.cmake)
include(CPack)
