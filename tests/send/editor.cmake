# The Send editor's tests, included from this folder's CMakeLists.
zqr_gtest(zqr_send_editor_logic_test
  SOURCES SendEditorLogicTest.cpp
  LIBS zqr_send_editor
  LABELS send)

# The backplate table is taken whole, as the plug-in does, so the screenshots show the artwork.
zqr_gtest(zqr_send_editor_test
  SOURCES SendEditorTest.cpp SendEditorDrawingTest.cpp SendEditorTestSupport.h
  LIBS zqr_send_editor "$<LINK_LIBRARY:WHOLE_ARCHIVE,zqr_binarydata_send>"
  LABELS send
  WRAPPER ${ZQR_PRIVATE_SHM})
