morvane_fuzz(blend_table SOURCES ${CMAKE_CURRENT_LIST_DIR}/blend_table_fuzz.cpp LIBS morvane_gfx)
