# Picture files and the texture text form.
file(GLOB BF_AVATAR_PICTURES_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(avatar_pictures_tests ${BF_AVATAR_PICTURES_TESTS})
target_link_libraries(avatar_pictures_tests PRIVATE bf_game GTest::gtest_main)
gtest_discover_tests(avatar_pictures_tests DISCOVERY_TIMEOUT 30)
