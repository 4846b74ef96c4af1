list(APPEND NYRA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionFile.cpp)
