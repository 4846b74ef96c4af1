list(APPEND NYRA_WX_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UserPrompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathDropTarget.h
  ${CMAKE_CURRENT_LIST_DIR}/MainWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SeriesDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameLayouts.cpp)
