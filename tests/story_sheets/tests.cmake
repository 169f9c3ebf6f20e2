# Story sheets: loading, names, the walking rules and the sheet check.
file(GLOB BF_STORY_SHEETS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(story_sheets_tests ${BF_STORY_SHEETS_TESTS})
target_link_libraries(story_sheets_tests PRIVATE bf_game GTest::gtest_main)
gtest_discover_tests(story_sheets_tests DISCOVERY_TIMEOUT 30)
