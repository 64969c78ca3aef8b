morvane_fuzz(keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_fuzz.cpp LIBS morvane_shell)
