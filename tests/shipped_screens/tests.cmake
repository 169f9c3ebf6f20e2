# The shipped scenes of content/ on the real engine (offscreen, fixed step): what the small
# fixture packs cannot show, such as a scene's own layout and components.
add_executable(shipped_screens_tests ${CMAKE_CURRENT_LIST_DIR}/shipped_screens_test.cpp)
target_link_libraries(shipped_screens_tests PRIVATE bf_app GTest::gtest_main)
target_compile_definitions(shipped_screens_tests PRIVATE
  BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
  BF_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content" BF_SOURCE_CONTENT="${CMAKE_SOURCE_DIR}/content")
add_dependencies(shipped_screens_tests content)
gtest_discover_tests(shipped_screens_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
