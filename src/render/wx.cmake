list(APPEND NYRA_WX_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wxGLVolumeRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wxGLVolumeRenderCurvilinear.cpp)
