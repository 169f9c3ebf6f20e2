# Tests of the engine layer's pure libraries: CSV, HTTP, QR, JSON, localization, shaping.
file(GLOB BF_PLATFORM_LIBS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(platform_libs_tests ${BF_PLATFORM_LIBS_TESTS})
find_package(ZLIB REQUIRED)  # the gzip bomb of the HTTP tests
target_link_libraries(platform_libs_tests PRIVATE bf_platform ZLIB::ZLIB GTest::gtest_main)
gtest_discover_tests(platform_libs_tests DISCOVERY_TIMEOUT 30)
