morvane_fuzz(bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/gfx_modes.cpp
             ${PROJECT_SOURCE_DIR}/tests/support/gfx_bmp_writer.cpp ${PROJECT_SOURCE_DIR}/tests/support/testkit.cpp
             LIBS morvane_gfx)
# The seeded pass in every drawing mode (the target's own test is DD32).
if(NOT MORVANE_LIBFUZZER AND MORVANE_TESTS)
  foreach(mode DD8 DD16_565 DD16_555 D3D16 D3D32)
    add_test(NAME fuzz_bmp_${mode} COMMAND fuzz_bmp ${CMAKE_CURRENT_LIST_DIR}/seeds/bmp)
    set_tests_properties(fuzz_bmp_${mode} PROPERTIES LABELS fuzz TIMEOUT 300 ENVIRONMENT MORVANE_FUZZ_MODE=${mode})
  endforeach()
endif()
