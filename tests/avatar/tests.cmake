# Avatar creation: the face compositor, the choice screens and the avatar review screens.
file(GLOB BF_AVATAR_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(avatar_tests ${BF_AVATAR_TESTS} ${CMAKE_SOURCE_DIR}/tests/frame/game_fixture.cpp)
target_include_directories(avatar_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/frame)
target_link_libraries(avatar_tests PRIVATE bf_game GTest::gtest_main)
target_compile_definitions(avatar_tests PRIVATE BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(avatar_tests DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
