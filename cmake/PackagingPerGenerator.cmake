# Read by cpack once per generator. The release archive also installs the
# component "archive" (the info file at its top), which is left out of plain
# installs and of the .deb: a package must not put files in /usr itself.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 tzm_build_dir)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 tzm_project)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${tzm_build_dir};${tzm_project};ALL;/;${tzm_build_dir};${tzm_project};archive;/")
endif()
