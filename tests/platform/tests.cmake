# Engine tests: objects, routines, scenes, tweens, input, drawing and the scripted driver,
# all on the offscreen renderer with the fixed-step clock.
file(GLOB BF_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(platform_tests ${BF_PLATFORM_TEST_SOURCES})
target_link_libraries(platform_tests PRIVATE bf_app GTest::gtest_main)
target_compile_definitions(platform_tests PRIVATE
  BF_TEST_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
gtest_discover_tests(platform_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
