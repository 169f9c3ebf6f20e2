# The dialogue: the reveal text, the screen's rows, taps, answers, speakers, background
# changes and partner queue, on the offscreen renderer with the fixed-step clock and small
# fixture sheets and scenes.
file(GLOB BF_DIALOGUE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(dialogue_tests ${BF_DIALOGUE_TESTS})
target_link_libraries(dialogue_tests PRIVATE bf_app GTest::gtest_main)
target_compile_definitions(dialogue_tests PRIVATE
  BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
  BF_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content" BF_SOURCE_CONTENT="${CMAKE_SOURCE_DIR}/content")
add_dependencies(dialogue_tests content)
gtest_discover_tests(dialogue_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")

# Frame times while a long Arabic line is revealed, next to idle frames of the same scene:
#   build/bin/dialogue_reveal_bench [--letters N] [--idle N] [--content DIR]...
add_executable(dialogue_reveal_bench ${CMAKE_CURRENT_LIST_DIR}/bench/dialogue_reveal_bench.cpp)
target_link_libraries(dialogue_reveal_bench PRIVATE bf_app)
target_compile_definitions(dialogue_reveal_bench PRIVATE
  BF_CONTENT_BUILT="${CMAKE_BINARY_DIR}/content" BF_CONTENT_SOURCE="${CMAKE_SOURCE_DIR}/content")
