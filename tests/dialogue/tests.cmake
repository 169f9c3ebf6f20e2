# The dialogue: the reveal text, the screen's rows, taps, answers, speakers, background
# changes and partner queue, on the offscreen renderer with the fixed-step clock and small
# fixture sheets and scenes.
file(GLOB BF_DIALOGUE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(dialogue_tests ${BF_DIALOGUE_TESTS})
target_link_libraries(dialogue_tests PRIVATE bf_app GTest::gtest_main)
target_compile_definitions(dialogue_tests PRIVATE
  BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(dialogue_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
