morvane_fuzz(keyconfig SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyconfig_fuzz.cpp LIBS morvane_input)
