# The installed player and its release packages. `cmake --install build
# --prefix P` lays out
#   P/bin/hat-trick                    the demo, renamed for the PATH
#   P/share/hat-trick/                 data/ and the compiled track files
#   P/share/applications/, P/share/icons/hicolor/NxN/apps/ (16 to 256)
#   P/share/man/man6/hat-trick.6.gz    the manual page
#   P/share/doc/hat-trick/hat-trick.txt
# and CPack wraps the same tree in a .deb (prefix /usr) and a .tar.gz release
# archive (the tree under one top folder, which also holds the info file).
# The player looks for share/hat-trick/ beside its own folder, so both run
# from any working directory.

set(TZM_PACKAGE_NAME hat-trick)

configure_file(${PROJECT_SOURCE_DIR}/packaging/hat-trick.txt.in
               ${CMAKE_BINARY_DIR}/packaging/hat-trick.txt @ONLY)
# The manual page, compressed as Debian's policy wants it: gzip -9, without
# the name and time stamp, so the same source gives the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/packaging/hat-trick.6
               ${CMAKE_BINARY_DIR}/packaging/hat-trick.6 @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/hat-trick.6.gz
  # -k keeps the source; gzip removes a half-written .gz when it fails.
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/hat-trick.6
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/hat-trick.6
  VERBATIM)
add_custom_target(manual_page ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/hat-trick.6.gz)

# install(TARGETS) cannot rename, and the executable keeps its build name.
install(PROGRAMS $<TARGET_FILE:demo> DESTINATION bin RENAME ${TZM_PACKAGE_NAME})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data DESTINATION share/${TZM_PACKAGE_NAME})
# The compiled tracks: the run folder's sync_*.track files, made at build time.
install(DIRECTORY ${TZM_RUN_FOLDER}/ DESTINATION share/${TZM_PACKAGE_NAME}
        FILES_MATCHING PATTERN "*.track" PATTERN "data" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/hat-trick.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/hat-trick.png
        DESTINATION share/icons/hicolor/256x256/apps)
# The smaller icons, drawn by tools/assetgen from the same picture.
foreach(size 16 22 24 32 48 64 128)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/hat-trick-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME hat-trick.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/hat-trick.6.gz DESTINATION share/man/man6)
install(FILES ${CMAKE_BINARY_DIR}/packaging/hat-trick.txt DESTINATION share/doc/${TZM_PACKAGE_NAME})
# Only the release archive gets the info file at its top, where people look
# first after unpacking; a package must not put files in /usr itself.
install(FILES ${CMAKE_BINARY_DIR}/packaging/hat-trick.txt DESTINATION . COMPONENT archive
        EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME ${TZM_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "KOV")
set(CPACK_PACKAGE_CONTACT "KOV <kov@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hat Trick, a real-time audiovisual demo by KOV")
set(CPACK_PACKAGE_DESCRIPTION
    "A 132-second demo drawn live with OpenGL and choreographed to its own soundtrack: tunnels, top hats and brass. Released at LANTERNFEST 2026.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_BINARY_DIR}/packaging/hat-trick.txt)
set(CPACK_PACKAGE_FILE_NAME ${TZM_PACKAGE_NAME}-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackagingPerGenerator.cmake)

# Debian: the libraries' packages found by dpkg-shlibdeps from what the
# executable links, so Depends follows the build rather than a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kov.example.org/hat-trick")
# epoxy opens libGL at run time, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")

include(CPack)
