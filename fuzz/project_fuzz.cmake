morvane_fuzz(project SOURCES ${CMAKE_CURRENT_LIST_DIR}/project_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/project_builder.cpp
             LIBS morvane_project)
