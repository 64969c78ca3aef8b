morvane_fuzz(stage SOURCES ${CMAKE_CURRENT_LIST_DIR}/stage_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/stage_builder.cpp
             LIBS morvane_stagedata)
