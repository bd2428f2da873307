# What `cmake --install build --prefix DIR` puts under DIR: the engine and
# the compiler in bin/, their manual pages in share/man/man1/, and the
# example applications in share/talyx/examples/ (their rules are beside the
# rules that compile them, in examples/CMakeLists.txt).
include(GNUInstallDirs)

install(TARGETS talyx talyxc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TALYX_MAN_PAGES)
foreach(page talyx.1 talyxc.1)
  configure_file(docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  list(APPEND TALYX_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page})
endforeach()
install(FILES ${TALYX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
