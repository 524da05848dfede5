# Installing from the build (cmake --install build --prefix DIR) and the
# Debian package of the same files (cpack -G DEB in the build folder):
#
#   DIR/lib/orbisel/orbisel     the plug-in ('zoltcloud plugin install' it into a host)
#   DIR/lib/orbisel/zoltcloud   the development host, which runs the plug-in beside it
#   DIR/bin/zoltcloud-dev       a link to it under a name that cannot shadow the
#                               real host CLI
#   DIR/bin/kantile-emulator    the emulator
#   DIR/share/bash-completion/completions/zoltcloud-dev
#                               bash completion of zoltcloud-dev

set(ORBISEL_DEV_HOST_COMMAND zoltcloud-dev)
set(ORBISEL_PRIVATE_DIR lib/orbisel)

# The package announces the version the plug-in's hand-shake announces.
file(STRINGS ${PROJECT_SOURCE_DIR}/plugin/entry/kt_plugin.h ORBISEL_VERSION_LINE
     REGEX "kPluginVersion = \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" ORBISEL_PLUGIN_VERSION "${ORBISEL_VERSION_LINE}")
if(NOT ORBISEL_PLUGIN_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The project version ${PROJECT_VERSION} differs from the plug-in's version "
                      "'${ORBISEL_PLUGIN_VERSION}' (plugin/entry/kt_plugin.h)")
endif()

install(TARGETS orbisel zoltcloud RUNTIME DESTINATION ${ORBISEL_PRIVATE_DIR})
install(TARGETS kantile-emulator RUNTIME DESTINATION bin)

# The link is made in the build folder and installed as a link.
set(ORBISEL_INSTALL_STAGE ${CMAKE_BINARY_DIR}/install-stage)
file(MAKE_DIRECTORY ${ORBISEL_INSTALL_STAGE})
file(CREATE_LINK ../${ORBISEL_PRIVATE_DIR}/zoltcloud ${ORBISEL_INSTALL_STAGE}/${ORBISEL_DEV_HOST_COMMAND} SYMBOLIC)
install(FILES ${ORBISEL_INSTALL_STAGE}/${ORBISEL_DEV_HOST_COMMAND} DESTINATION bin)

# The host writes the completion script for the name it is started by.
set(ORBISEL_COMPLETION_FILE ${ORBISEL_INSTALL_STAGE}/${ORBISEL_DEV_HOST_COMMAND}.bash)
add_custom_command(OUTPUT ${ORBISEL_COMPLETION_FILE}
  COMMAND bash -c "exec -a \"$0\" \"$1\" completion bash > \"$2\""
          ${ORBISEL_DEV_HOST_COMMAND} $<TARGET_FILE:zoltcloud> ${ORBISEL_COMPLETION_FILE}
  DEPENDS zoltcloud
  COMMENT "Writing the bash completion of ${ORBISEL_DEV_HOST_COMMAND}"
  VERBATIM)
add_custom_target(orbisel_completion ALL DEPENDS ${ORBISEL_COMPLETION_FILE})
install(FILES ${ORBISEL_COMPLETION_FILE} DESTINATION share/bash-completion/completions
        RENAME ${ORBISEL_DEV_HOST_COMMAND})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/orbisel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbisel)
set(CPACK_PACKAGE_VERSION ${ORBISEL_PLUGIN_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "catalog plug-in for the zoltcloud CLI, with a development host and a service emulator")
set(CPACK_PACKAGE_CONTACT "orbisel maintainers <orbisel@localhost>" CACHE STRING
    "Maintainer named in the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the executables link; libcurl is loaded by the plug-in at
# run time, so the package tools cannot see it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl4t64")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
include(CPack)
