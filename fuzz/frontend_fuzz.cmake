morvane_fuzz(frontend SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/frontend_kit.cpp
             ${PROJECT_SOURCE_DIR}/tests/support/stage_builder.cpp LIBS morvane_progress)
