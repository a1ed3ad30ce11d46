# How ZQR reaches a machine: install() rules for a system-wide install and the Debian package
# built from them (cpack in the build folder), the `uninstall` target for `cmake --install`, and
# a user-level install into the folders hosts search in the home directory.
#
#   system / package (prefix /usr)       user (install-user, uninstall-user)
#   lib/clap/<name>.clap                 ~/.clap/<name>.clap
#   lib/lv2/<bundle>/                    ~/.lv2/<bundle>/
#   lib/vst3/<bundle>/                   ~/.vst3/<bundle>/
#   bin/zqr-render, bin/zqr-bridge       ~/.local/bin/
#   share/man/man1/<tool>.1.gz           ~/.local/share/man/man1/
#   share/doc/zqr/                       (the guide stays in the checkout)
if(NOT TARGET zqr_send_clap OR NOT TARGET zqr_send_lv2 OR NOT TARGET zqr-render OR NOT TARGET zqr-bridge)
  return()  # the sanitizer builds leave formats out and ship nothing
endif()

# Man pages made from each tool's own --help, so the two never disagree.
set(ZQR_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(zqr_man_pages)
foreach(tool zqr-render zqr-bridge)
  add_custom_command(
    OUTPUT ${ZQR_MAN_DIR}/${tool}.1.gz
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DNAME=${tool} -DVERSION=${PROJECT_VERSION}
            -DOUT=${ZQR_MAN_DIR}/${tool}.1 -P ${CMAKE_SOURCE_DIR}/cmake/HelpToMan.cmake
    DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/cmake/HelpToMan.cmake
    COMMENT "Writing the man page of ${tool}"
    VERBATIM)
  list(APPEND zqr_man_pages ${ZQR_MAN_DIR}/${tool}.1.gz)
endforeach()
add_custom_target(zqr_man_pages ALL DEPENDS ${zqr_man_pages})

set(zqr_lv2_bundles "${ZQR_BUNDLE_OUTPUT_DIR}/${ZQR_SEND_LV2_BUNDLE}" "${ZQR_BUNDLE_OUTPUT_DIR}/${ZQR_SUM_LV2_BUNDLE}")
set(zqr_vst3_bundles "${ZQR_BUNDLE_OUTPUT_DIR}/${ZQR_SEND_VST3_BUNDLE}" "${ZQR_BUNDLE_OUTPUT_DIR}/${ZQR_SUM_VST3_BUNDLE}")

# --- system-wide and the Debian package
install(TARGETS zqr_send_clap zqr_sum_clap LIBRARY DESTINATION lib/clap COMPONENT zqr)
install(DIRECTORY ${zqr_lv2_bundles} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS COMPONENT zqr)
install(DIRECTORY ${zqr_vst3_bundles} DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT zqr)
install(TARGETS zqr-render zqr-bridge RUNTIME DESTINATION bin COMPONENT zqr)
install(FILES ${zqr_man_pages} DESTINATION share/man/man1 COMPONENT zqr)
install(FILES README.md CHANGELOG.md docs/guide.md DESTINATION share/doc/zqr COMPONENT zqr)
install(DIRECTORY docs/images DESTINATION share/doc/zqr COMPONENT zqr)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zqr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvanth)
set(CPACK_PACKAGE_CONTACT "Corvanth <support@corvanth.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-track group compressor plug-ins (CLAP, LV2, VST3)")
set(CPACK_PACKAGE_DESCRIPTION "ZQR Send goes on every track of a group and ZQR Sum alone on an empty track;\nthey compress the group as one, without routing the tracks to a bus. Includes\nzqr-render (offline renders of stems through the plug-ins) and zqr-bridge\n(what every instance on the machine is doing).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME "zqr_${PROJECT_VERSION}_amd64")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE draws no text without a font; it finds fonts through fontconfig.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvanth.com")
set(CPACK_STRIP_FILES ON)
include(CPack)

# `cmake --install build` can be taken back: removes what install_manifest.txt lists.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/UninstallManifest.cmake
  COMMENT "Removing what the last install wrote"
  VERBATIM)

# --- for the current user, in the folders hosts search in the home directory. The list of what
# goes where is written once at generate time; both targets and the package test read it.
set(ZQR_USER_INSTALL_LIST ${CMAKE_BINARY_DIR}/user-install-list.cmake)
file(GENERATE OUTPUT ${ZQR_USER_INSTALL_LIST} CONTENT
"set(CLAP \"$<TARGET_FILE:zqr_send_clap>;$<TARGET_FILE:zqr_sum_clap>\")
set(LV2 \"${zqr_lv2_bundles}\")
set(VST3 \"${zqr_vst3_bundles}\")
set(BIN \"$<TARGET_FILE:zqr-render>;$<TARGET_FILE:zqr-bridge>\")
set(MAN \"${zqr_man_pages}\")
")

add_custom_target(install-user
  COMMAND ${CMAKE_COMMAND} -DACTION=install -DLIST=${ZQR_USER_INSTALL_LIST} -P ${CMAKE_SOURCE_DIR}/cmake/UserInstall.cmake
  DEPENDS zqr_send_clap zqr_sum_clap zqr_format_plugins zqr-render zqr-bridge zqr_man_pages
  COMMENT "Installing both plug-ins into ~/.clap, ~/.lv2 and ~/.vst3 and the tools into ~/.local"
  VERBATIM)
add_custom_target(uninstall-user
  COMMAND ${CMAKE_COMMAND} -DACTION=uninstall -DLIST=${ZQR_USER_INSTALL_LIST} -P ${CMAKE_SOURCE_DIR}/cmake/UserInstall.cmake
  COMMENT "Removing ZQR from ~/.clap, ~/.lv2, ~/.vst3 and ~/.local"
  VERBATIM)
