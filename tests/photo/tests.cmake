# Face photo, screen capture, image upload and sharing. The upload tests reuse the loopback
# HTTP/HTTPS server and test certificate authority of the platform library tests.
file(GLOB BF_PHOTO_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(photo_tests ${BF_PHOTO_TESTS}
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp)
target_include_directories(photo_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_libs)
target_link_libraries(photo_tests PRIVATE bf_game GTest::gtest_main)
gtest_discover_tests(photo_tests DISCOVERY_TIMEOUT 30)
