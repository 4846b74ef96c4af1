list(APPEND NYRA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Interactions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InteractionsQueryTools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurvilinearSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InteractionMath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SliceView.cpp)
