# cmake -DACTION=install|uninstall -DLIST=build/user-install-list.cmake -P UserInstall.cmake
# (LIST sets CLAP, LV2, VST3, BIN and MAN to what the build made; cmake/Install.cmake writes it.)
# Copies plug-in files and bundle folders into the current user's ~/.clap, ~/.lv2 and ~/.vst3,
# the tools into ~/.local/bin and their man pages into ~/.local/share/man/man1, each replacing
# an older copy whole; or removes exactly those names again. HOME is read when this runs, not
# when the build was configured.
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set; cannot find the user's plug-in folders")
endif()
if(NOT ACTION MATCHES "^(install|uninstall)$")
  message(FATAL_ERROR "ACTION must be install or uninstall")
endif()
include("${LIST}")

function(zqr_user_place items dest_relative)
  set(dest "$ENV{HOME}/${dest_relative}")
  foreach(item IN LISTS items)
    get_filename_component(name "${item}" NAME)
    file(REMOVE_RECURSE "${dest}/${name}")
    if(ACTION STREQUAL "install")
      file(MAKE_DIRECTORY "${dest}")
      file(COPY "${item}" DESTINATION "${dest}" USE_SOURCE_PERMISSIONS)
      message(STATUS "Installed ${dest}/${name}")
    else()
      message(STATUS "Removed ${dest}/${name}")
    endif()
  endforeach()
endfunction()

zqr_user_place("${CLAP}" .clap)
zqr_user_place("${LV2}" .lv2)
zqr_user_place("${VST3}" .vst3)
zqr_user_place("${BIN}" .local/bin)
zqr_user_place("${MAN}" .local/share/man/man1)
