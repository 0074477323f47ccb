# SPDX-License-Identifier: GPL-3.0-or-later
# Runs in cpack after the install into its staging directory, before the .deb
# is made: Debian wants the manual pages and the changelog compressed
# (gzip -9n: no name, no time stamp, so the package is reproducible).
file(GLOB_RECURSE _pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
foreach(_page IN LISTS _pages)
  execute_process(COMMAND gzip -9nf "${_page}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${_page} failed")
  endif()
endforeach()

file(GLOB_RECURSE _copyright "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/zelko/copyright")
foreach(_file IN LISTS _copyright)
  get_filename_component(_doc "${_file}" DIRECTORY)
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${_doc}/changelog"
"zelko (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Built from the ZELKO source tree with CPack.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${_date}
")
  execute_process(COMMAND gzip -9nf "${_doc}/changelog")
endforeach()
