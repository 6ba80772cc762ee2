# The Debian packages that scripts/package makes with CPack's DEB generator, one per
# install component:
#   kx-tools   (tools)   the programs, swsim, their manual pages and bash completions
#   libkx1     (runtime) the shared library libkx.so.1
#   libkx-dev  (dev)     headers, libkx.a, the libkx.so link, the CMake and pkg-config
#                        files and the library's manual page
# Each package carries its copyright file and changelog in /usr/share/doc/<package>, and
# packaging/<package>.lintian-overrides, if there is one, as its lintian overrides.
set(KX_DEBIAN_PACKAGES tools kx-tools runtime libkx${PROJECT_VERSION_MAJOR} dev libkx-dev)

if(KX_DEBIAN_PACKAGE)
  set(KX_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${KX_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n <'${PROJECT_SOURCE_DIR}/packaging/changelog' >'${KX_CHANGELOG}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${KX_CHANGELOG})
  set(packages ${KX_DEBIAN_PACKAGES})
  while(packages)
    list(POP_FRONT packages component package)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${KX_CHANGELOG}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/${package}.lintian-overrides)
      install(FILES ${PROJECT_SOURCE_DIR}/packaging/${package}.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
        COMPONENT ${component})
    endif()
  endwhile()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kx-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kx switch tools developers <kx-tools@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs control file for the package that holds the shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kx-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"manage, test and program kx network switches
Command-line tools with which network operators diagnose and command one
kx switch or every kx switch on the LAN over IPv4 (swdiag), discover
switches and their addresses (swscan, addrlookup, hwaddrs), receive and
relay their notifications (alertfwd, routealarm), use their web pages and
counters (pagefetch, swzero, crctally, mockstatus) and program firmware
into their flash and card microcontrollers (flashburn, mcuburn, mcupoke).
kxexporter, a Prometheus exporter with a systemd unit, lets Prometheus
find the switches and scrape them one by one. The older jw family is
served too. swsim, a switch simulator, lets the tools and scripts be tried
without hardware.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkx${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"client library of the kx switch tools
The shared library through which the kx switch tools talk to kx and jw
network switches: the test port, rollcall discovery and notifications,
the web server, and the flash and microcontroller loaders.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkx-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkx${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION
"client library of the kx switch tools - development files
Headers, the static library, the CMake package (find_package(kx)) and the
pkg-config file (kx) for building programs of one's own against the
client library of the kx switch tools, which talks to kx and jw network
switches.")

include(CPack)
