morvane_fuzz(window SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_fuzz.cpp LIBS morvane_shell)
