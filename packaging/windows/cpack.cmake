# The portable zip for Windows: `cmake --build --preset windows --target
# package` makes quorvel-<version>-windows-x64.zip in the build folder, with
# the programs, the read-me and the license in one top folder.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
include(CPack)
