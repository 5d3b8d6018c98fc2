# cpack -G DEB in the build folder makes rv61_VERSION_ARCH.deb. Configure the
# build with -DCMAKE_INSTALL_PREFIX=/usr: the program recognises an installed
# copy by the bin folder it was built for, and the package installs there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rv61)
set(CPACK_PACKAGE_VENDOR "The RV61 developers")
set(CPACK_PACKAGE_CONTACT "RV61 developers <rv61@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing loads libcups at run time, so shlibdeps cannot see it; the window's
# captions are fitted to Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, fonts-liberation2")
# rv61-plates reads the label sheets of the desktop's label database; without
# it, its own small table stands in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "glabels-data")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[checked book IDs and bookplates for a private library
RV61 gives each book of a private collection a short ID made from the
date on which it is catalogued and a serial letter, with a check
character in front that catches a mistyped or swapped character. The ID
is shown and copied to the clipboard, ready to paste into a catalogue.
It also makes three-line bookplates and prints them on the default
printer.
.
The command rv61-check checks IDs read back from bookplates and
catalogues and suggests what a bad one most likely was. The command
rv61-plates makes the bookplates of a catalogue's books on sheets of
labels, checking every ID first.]=])
include(CPack)
