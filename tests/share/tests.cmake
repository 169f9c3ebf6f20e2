# Sharing and telemetry: the analytics record and its upload over real HTTP on loopback.
file(GLOB BF_SHARE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(share_tests ${BF_SHARE_TESTS}
  ${CMAKE_SOURCE_DIR}/tests/frame/game_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp)
target_include_directories(share_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/frame ${CMAKE_SOURCE_DIR}/tests/platform_libs)
find_package(ZLIB REQUIRED)  # the gzip bomb of the hostile endpoint
target_link_libraries(share_tests PRIVATE bf_game ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(share_tests PRIVATE BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
gtest_discover_tests(share_tests DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
