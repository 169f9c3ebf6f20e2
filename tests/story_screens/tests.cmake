# The story selection and rating screens.
file(GLOB BF_STORY_SCREENS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(story_screens_tests ${BF_STORY_SCREENS_TESTS} ${CMAKE_SOURCE_DIR}/tests/frame/game_fixture.cpp)
target_include_directories(story_screens_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/frame)
target_link_libraries(story_screens_tests PRIVATE bf_game GTest::gtest_main)
target_compile_definitions(story_screens_tests PRIVATE BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(story_screens_tests DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
