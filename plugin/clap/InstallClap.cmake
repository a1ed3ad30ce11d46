# cmake -DFILES=a|b -P InstallClap.cmake: copies the plug-ins into the current user's ~/.clap,
# looking HOME up when the install runs rather than when the build was configured.
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set; cannot find ~/.clap")
endif()
set(dest "$ENV{HOME}/.clap")
file(MAKE_DIRECTORY "${dest}")
string(REPLACE "|" ";" files "${FILES}")
foreach(f IN LISTS files)
  file(COPY "${f}" DESTINATION "${dest}")
  get_filename_component(name "${f}" NAME)
  message(STATUS "Installed ${dest}/${name}")
endforeach()
