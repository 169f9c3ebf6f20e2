# Localized text as screens show it: lookups, Arabic handling, reversal, UTF-16 counting.
file(GLOB BF_TEXT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(text_tests ${BF_TEXT_TESTS})
target_link_libraries(text_tests PRIVATE bf_game GTest::gtest_main)
gtest_discover_tests(text_tests DISCOVERY_TIMEOUT 30)
