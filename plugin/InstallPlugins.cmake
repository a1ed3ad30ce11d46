# cmake -DBUNDLES=a|b [-DREPLACES=c|d] -DDEST_NAME=.lv2 -P InstallPlugins.cmake: copies plug-ins
# (files or bundle folders) into the current user's ~/DEST_NAME, replacing an older copy of each
# whole, and removes what earlier builds installed under the names in REPLACES (two bundles
# with one URI would leave the host to pick either). HOME is looked up when the install runs
# rather than when the build was configured.
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
  message(FATAL_ERROR "HOME is not set; cannot find ~/${DEST_NAME}")
endif()
set(dest "$ENV{HOME}/${DEST_NAME}")
file(MAKE_DIRECTORY "${dest}")
string(REPLACE "|" ";" replaced "${REPLACES}")
foreach(old IN LISTS replaced)
  if(EXISTS "${dest}/${old}")
    file(REMOVE_RECURSE "${dest}/${old}")
    message(STATUS "Removed ${dest}/${old} (installed under its former name)")
  endif()
endforeach()
string(REPLACE "|" ";" bundles "${BUNDLES}")
foreach(b IN LISTS bundles)
  get_filename_component(name "${b}" NAME)
  file(REMOVE_RECURSE "${dest}/${name}")
  file(COPY "${b}" DESTINATION "${dest}")
  message(STATUS "Installed ${dest}/${name}")
endforeach()
