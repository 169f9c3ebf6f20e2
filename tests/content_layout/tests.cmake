# The content pack against its layout and behaviour: every localized text fits the label that
# shows it, in every language, laid out by the game's text renderer; the shipped scenes'
# own components and labels behave on the real engine; the figures' art lies inside its pictures.
add_executable(content_layout_tests ${CMAKE_CURRENT_LIST_DIR}/text_fit_test.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/shipped_screens_test.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/figure_art_test.cpp)
target_link_libraries(content_layout_tests PRIVATE bf_app GTest::gtest_main)
target_compile_definitions(content_layout_tests PRIVATE
  BF_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content" BF_SOURCE_CONTENT="${CMAKE_SOURCE_DIR}/content"
  BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
add_dependencies(content_layout_tests content)
gtest_discover_tests(content_layout_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
