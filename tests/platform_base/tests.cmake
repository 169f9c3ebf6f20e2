# Tests of the engine's base toolkit, shared by the game and the hub: the UTF-8 / UTF-16 codec,
# Base64 and base64url, percent-encoding and forms, hex digits, case-blind string helpers.
file(GLOB BF_PLATFORM_BASE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(platform_base_tests ${BF_PLATFORM_BASE_TESTS})
target_link_libraries(platform_base_tests PRIVATE bf_platform_base GTest::gtest_main)
gtest_discover_tests(platform_base_tests DISCOVERY_TIMEOUT 30)
