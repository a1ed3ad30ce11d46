# The Sum editor's tests: headless (images drawn without a display), each against its own
# bridge region and its own settings home.
set(zqr_sum_editor_test_libs zqr_sum_editor)
if(TARGET zqr_binarydata_sum)
  # The backplate is referenced weakly by the editor; bring it in for the screenshots.
  list(APPEND zqr_sum_editor_test_libs "$<LINK_LIBRARY:WHOLE_ARCHIVE,zqr_binarydata_sum>")
endif()

zqr_gtest(sum_editor_test
  SOURCES
    SumEditorSupport.cpp SumEditorSupport.h
    SumEditorLayoutTest.cpp
    SumEditorPanelTest.cpp
    SumEditorCurveTest.cpp
    SumEditorTest.cpp
    SumEditorScreenshotTest.cpp
    SumEditorDrawingTest.cpp
    SumEditorTextFitTest.cpp
    SumTestRegion.cpp
  LIBS ${zqr_sum_editor_test_libs}
  LABELS sum
  WRAPPER ${ZQR_PRIVATE_SHM})

# The real warning boxes need a display.
find_package(X11 REQUIRED)
zqr_gtest(sum_editor_dialog_test
  SOURCES SumEditorSupport.cpp SumEditorSupport.h SumEditorDialogTest.cpp SumTestRegion.cpp
  LIBS zqr_sum_editor X11::X11
  LABELS sum gui
  WRAPPER ${ZQR_PRIVATE_SHM} xvfb-run -a -s "-noreset -screen 0 1920x1200x24")

# A Send's number in its own editor and on every Sum's tile, for many slot layouts.
zqr_gtest(track_numbers_test
  SOURCES TrackNumbersTest.cpp SumTestRegion.cpp
  LIBS zqr_sum_editor zqr_send_editor
  LABELS sum send
  WRAPPER ${ZQR_PRIVATE_SHM})
