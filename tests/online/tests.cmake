# Partner play: the game-server client against a hub started in the test process (and a
# scripted server for replies a sound server never gives), the lobby's handshake, the menu's
# deletion, the colour text form and the cloud component. The end-to-end partner games run two
# game processes against a hub process (tests/e2e).
file(GLOB BF_ONLINE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(online_tests ${BF_ONLINE_TESTS}
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp)
target_include_directories(online_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_libs)
target_link_libraries(online_tests PRIVATE bf_game GTest::gtest_main)
add_dependencies(online_tests brightfield-hub)
# The loopback test server is built with the Beast configuration of the client layer
# (platform/nakama/beast_config.h), which shares the program with it.
target_compile_definitions(online_tests PRIVATE
  BOOST_BEAST_USE_STD_STRING_VIEW BOOST_ASIO_NO_DEPRECATED
  BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
  BF_ONLINE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures"
  BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules"
  BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>")
gtest_discover_tests(online_tests TEST_PREFIX "online." DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 120)

# The end-to-end partner games (tests/e2e/partner_*): two game processes and a hub process; on
# loopback, and across a network of namespaces (lan_partner_test.cpp: the hub in one, the two
# game processes in another, the share link fetched there; skipped where they cannot be made).
if(TARGET brightfield AND TARGET brightfield-hub)
  add_executable(partner_e2e_tests ${CMAKE_SOURCE_DIR}/tests/e2e/partner_e2e_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/e2e/lan_partner_test.cpp)
  target_link_libraries(partner_e2e_tests PRIVATE bf_platform GTest::gtest_main)
  target_compile_definitions(partner_e2e_tests PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>"
    BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>"
    BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules"
    BF_E2E_DIR="${CMAKE_SOURCE_DIR}/tests/e2e")
  add_dependencies(partner_e2e_tests brightfield brightfield-hub)
  gtest_discover_tests(partner_e2e_tests TEST_PREFIX "e2e." DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 600 LABELS e2e)
endif()

