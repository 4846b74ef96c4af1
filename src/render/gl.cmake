# GL layer of the renderer: resources, shader programs, render passes.
list(APPEND NYRA_GL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmptySpaceSkipping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLOffscreenContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLShaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InteractionsFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffscreenTargets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderPhantom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedGPUState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeRenderer.cpp)

