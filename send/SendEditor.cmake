# The Send's editor, compiled into zqr_send. Its backplate comes from the artwork table that
# the final binary links (see SendBackplate.cpp).
target_sources(zqr_send PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZQRSendEditor.cpp ${CMAKE_CURRENT_LIST_DIR}/ZQRSendEditor.h
  ${CMAKE_CURRENT_LIST_DIR}/SendEditorLookAndFeel.cpp ${CMAKE_CURRENT_LIST_DIR}/SendEditorLookAndFeel.h
  ${CMAKE_CURRENT_LIST_DIR}/SendEditorLayout.cpp ${CMAKE_CURRENT_LIST_DIR}/SendEditorLayout.h
  ${CMAKE_CURRENT_LIST_DIR}/SendEditorPainting.cpp ${CMAKE_CURRENT_LIST_DIR}/SendEditorPainting.h
  ${CMAKE_CURRENT_LIST_DIR}/SendEditorStatus.cpp ${CMAKE_CURRENT_LIST_DIR}/SendEditorStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/SendStatusText.cpp ${CMAKE_CURRENT_LIST_DIR}/SendStatusText.h
  ${CMAKE_CURRENT_LIST_DIR}/BusMismatchWatch.cpp ${CMAKE_CURRENT_LIST_DIR}/BusMismatchWatch.h
  ${CMAKE_CURRENT_LIST_DIR}/BusMismatchDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/BusMismatchDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/SendBackplate.cpp ${CMAKE_CURRENT_LIST_DIR}/SendBackplate.h)
target_link_libraries(zqr_send PUBLIC zqr_ui zqr_prefs)
