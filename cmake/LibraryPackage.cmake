# What another project needs to build against the installed library: the CMake package
# (kxConfig.cmake, its version file and the exported targets) and the pkg-config file kx.pc.
include(CMakePackageConfigHelpers)

set(KX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kx)
install(EXPORT kxTargets NAMESPACE kx:: DESTINATION ${KX_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kxConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kxConfig.cmake INSTALL_DESTINATION ${KX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kxConfig.cmake ${CMAKE_BINARY_DIR}/kxConfigVersion.cmake
  DESTINATION ${KX_CMAKE_DIR} COMPONENT dev)

file(RELATIVE_PATH KX_PC_PREFIX_FROM_PCFILEDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KX_PC_PREFIX_FROM_PCFILEDIR "${KX_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kx.pc.in ${CMAKE_BINARY_DIR}/kx.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kx.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
