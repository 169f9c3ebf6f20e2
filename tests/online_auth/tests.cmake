# Device authentication of the game-server service against a real hub on a loopback port.
if(TARGET bf_hub OR EXISTS ${CMAKE_SOURCE_DIR}/hub/CMakeLists.txt)
  file(GLOB BF_ONLINE_AUTH_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(online_auth_tests ${BF_ONLINE_AUTH_TESTS}
    ${CMAKE_SOURCE_DIR}/tests/frame/game_fixture.cpp)
  target_include_directories(online_auth_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/frame)
  target_link_libraries(online_auth_tests PRIVATE
    bf_game bf_hub GTest::gtest_main)
  target_compile_definitions(online_auth_tests PRIVATE
    BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  add_dependencies(online_auth_tests bf_hub_modules)
  gtest_discover_tests(online_auth_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
endif()
