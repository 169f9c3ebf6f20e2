# Stress tests: the fuzz targets replayed on their seed corpora (every build), the hostile
# client against a hub, and the faults that fit the test run.
file(GLOB BF_STRESS_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
add_executable(stress_corpus_replay ${CMAKE_CURRENT_LIST_DIR}/corpus_replay_test.cpp ${BF_STRESS_FUZZ_TARGETS})
target_link_libraries(stress_corpus_replay PRIVATE bf_fuzz_support GTest::gtest)
target_compile_definitions(stress_corpus_replay PRIVATE BF_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
gtest_discover_tests(stress_corpus_replay DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS stress ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
