# The Debian package (scripts/package runs cpack): both programs and the
# files of data/, installed under /usr. The run-time libraries come from
# dpkg-shlibdeps; the Python packages the program imports are named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "CORVANE developers")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "design automated machines and plants as data")
# Wrapped by hand: the package tools show the lines as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "CORVANE defines the vocabulary of a plant (settings, machines, component"
  "types, data members, generators), places component instances on a sketch"
  "canvas per machine, computes their data with Python mapping scripts and"
  "default-value tables, and turns the mapped project into output files (PDF,"
  "spreadsheets, CAD) through generators."
  "."
  "This package holds the desktop program corvane, the command-line program"
  "corvane-batch for build pipelines, the Python module corvane for scripts"
  "of one's own, a user guide and a demonstration workspace.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# User scripts import from the system interpreter's packages; openpyxl
# reads manifest workbooks; the demonstration generators write with
# xlsxwriter and reportlab, as generator libraries usually do, and its
# build_project.py encrypts with cryptography.
# The window draws every font name a project stores in the DejaVu families
# (the same look on every machine), so it needs them.
# The Python module is built for one version of the interpreter.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3-openpyxl, fonts-dejavu-core, \
python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), \
python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-xlsxwriter, python3-reportlab")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-cryptography")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
