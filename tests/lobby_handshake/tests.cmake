# The lobby's handshake rules: the state machine's transitions, without a scene or a server.
file(GLOB BF_LOBBY_HANDSHAKE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(lobby_handshake_tests ${BF_LOBBY_HANDSHAKE_TESTS})
target_link_libraries(lobby_handshake_tests PRIVATE bf_game GTest::gtest_main)
gtest_discover_tests(lobby_handshake_tests DISCOVERY_TIMEOUT 30)
