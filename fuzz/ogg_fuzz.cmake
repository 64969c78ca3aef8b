pkg_check_modules(FUZZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
morvane_fuzz(ogg SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogg_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/audio_fixtures.cpp
             LIBS morvane_audio PkgConfig::FUZZ_VORBISENC)
