morvane_fuzz(system_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_ini_fuzz.cpp LIBS morvane_shell)
