morvane_fuzz(frontend SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend_fuzz.cpp LIBS morvane_shell morvane_demo)
