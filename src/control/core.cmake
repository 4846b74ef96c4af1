list(APPEND NYRA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ControlVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlVolumeMeasurements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementFile.cpp)
