list(APPEND NYRA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DCMDataStruct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Nifti.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NiftiImport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Samples.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Reorient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportIsolated.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DicomCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LargeBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Enhance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Preprocessing.cpp)
