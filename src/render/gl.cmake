# GL layer of the renderer: resources, shader programs, render passes.
list(APPEND NYRA_GL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLOffscreenContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLShaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InteractionsFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderPhantom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeRenderer.cpp)

# The offscreen context needs Xlib and the dynamic loader; the PNG files need
# zlib. Linked once the
# nyra_gl target exists.
find_package(X11 REQUIRED)
find_package(ZLIB REQUIRED)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
  target_link_libraries nyra_gl PUBLIC X11::X11 ZLIB::ZLIB ${CMAKE_DL_LIBS})
