# The Nakama client layer: realtime socket, sessions, REST client.
file(GLOB BF_NAKAMA_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# The hostile game server reuses the loopback HTTP/HTTPS server of the platform library tests.
add_executable(bf_nakama_tests ${BF_NAKAMA_TEST_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp)
target_include_directories(bf_nakama_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_libs)
find_package(ZLIB REQUIRED)  # the gzip bomb
target_link_libraries(bf_nakama_tests PRIVATE bf_platform ZLIB::ZLIB GTest::gtest_main)
gtest_discover_tests(bf_nakama_tests TEST_PREFIX "nakama." DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 120)

# Integration tests against a hub started in the test process (when the hub is part of the build).
if(TARGET bf_hub)
  add_executable(bf_nakama_hub_tests ${CMAKE_CURRENT_LIST_DIR}/integration/hub_integration_test.cpp)
  target_link_libraries(bf_nakama_hub_tests PRIVATE bf_platform bf_hub GTest::gtest_main)
  target_compile_definitions(bf_nakama_hub_tests PRIVATE
    BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules")
  gtest_discover_tests(bf_nakama_hub_tests TEST_PREFIX "nakama.hub." DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 LABELS integration)
endif()
