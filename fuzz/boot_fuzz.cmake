morvane_fuzz(boot SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_fuzz.cpp LIBS morvane_shell)
