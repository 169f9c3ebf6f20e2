# The Nakama client layer: realtime socket, sessions, REST client.
file(GLOB BF_NAKAMA_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(bf_nakama_tests ${BF_NAKAMA_TEST_SOURCES})
target_link_libraries(bf_nakama_tests PRIVATE bf_platform GTest::gtest_main)
gtest_discover_tests(bf_nakama_tests TEST_PREFIX "nakama." DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 120)
