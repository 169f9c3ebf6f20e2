# Pixels, text, camera, audio output and the address opener of the engine layer.
file(GLOB BF_PLATFORM_RENDER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(bf_platform_render_tests ${BF_PLATFORM_RENDER_TESTS})
target_link_libraries(bf_platform_render_tests PRIVATE bf_platform GTest::gtest GTest::gtest_main)
gtest_discover_tests(bf_platform_render_tests
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy"
  DISCOVERY_TIMEOUT 30)
