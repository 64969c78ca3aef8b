morvane_fuzz(record SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_fuzz.cpp LIBS morvane_core)
