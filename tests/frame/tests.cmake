# The game frame: session state, catalogue, scenes, services and screen base, on the real
# engine with the small content pack of tests/fixtures/frame_content.
file(GLOB BF_FRAME_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(frame_tests ${BF_FRAME_TESTS})
target_link_libraries(frame_tests PRIVATE bf_game GTest::gtest_main)
target_compile_definitions(frame_tests PRIVATE BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(frame_tests DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
