# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <dev@quorvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cut the same block of text out of every text file in a folder")
# The extended description, in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorvel takes the same lines and characters out of every .txt file of a
folder and writes each result to a file of its own. It reads code page 936
(GBK), UTF-8 and UTF-16 text. It has a window, quorvel, and a command line,
quorvel-batch.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# The libraries come from the programs' own links; the platform plugin ships
# with libqt6gui6, and the captions need a CJK font. The toolkit's own
# buttons and dialogs, and the system's error texts, are in Chinese with the
# two translation packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-arphic-uming, qt6-translations-l10n, libc-l10n")
include(CPack)
