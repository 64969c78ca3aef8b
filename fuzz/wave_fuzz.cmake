pkg_check_modules(FUZZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
morvane_fuzz(wave SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/support/audio_fixtures.cpp
             LIBS morvane_audio PkgConfig::FUZZ_VORBISENC)
