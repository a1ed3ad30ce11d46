# The Sum's editor, compiled into zqr_sum. Its backplate comes from the artwork library, which
# the plug-in links as a whole archive (the editor refers to it weakly).
target_sources(zqr_sum PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZQRSumEditor.cpp ${CMAKE_CURRENT_LIST_DIR}/ZQRSumEditor.h
  ${CMAKE_CURRENT_LIST_DIR}/SumEditorPainting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SumEditorStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SumEditorLayout.cpp ${CMAKE_CURRENT_LIST_DIR}/SumEditorLayout.h
  ${CMAKE_CURRENT_LIST_DIR}/SumEditorTooltips.h
  ${CMAKE_CURRENT_LIST_DIR}/SumReadout.cpp ${CMAKE_CURRENT_LIST_DIR}/SumReadout.h
  ${CMAKE_CURRENT_LIST_DIR}/SumWarnings.cpp ${CMAKE_CURRENT_LIST_DIR}/SumWarnings.h
  ${CMAKE_CURRENT_LIST_DIR}/ZQRConnectionPanel.cpp ${CMAKE_CURRENT_LIST_DIR}/ZQRConnectionPanel.h
  ${CMAKE_CURRENT_LIST_DIR}/ZQRTransferCurve.cpp ${CMAKE_CURRENT_LIST_DIR}/ZQRTransferCurve.h
  ${CMAKE_CURRENT_LIST_DIR}/ZQRSegmented.cpp ${CMAKE_CURRENT_LIST_DIR}/ZQRSegmented.h
  ${CMAKE_CURRENT_LIST_DIR}/SumBackplate.cpp ${CMAKE_CURRENT_LIST_DIR}/SumBackplate.h)
target_link_libraries(zqr_sum PUBLIC zqr_ui)
