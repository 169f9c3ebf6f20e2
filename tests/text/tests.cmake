# Localized text as screens show it: lookups, Arabic handling, line reversal,
# and labels that follow the current language.
file(GLOB BF_TEXT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(text_tests ${BF_TEXT_TESTS})
target_link_libraries(text_tests PRIVATE bf_app GTest::gtest_main)
target_include_directories(text_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
target_compile_definitions(text_tests PRIVATE BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/platform/fixtures")
gtest_discover_tests(text_tests DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
