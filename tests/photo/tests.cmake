# Face photo, screen capture, image upload and sharing, on the real engine with the game's
# content pack. The upload tests reuse the loopback HTTP/HTTPS server and the test certificate
# authority of the platform library tests, and start the hub in-process for its image host.
file(GLOB BF_PHOTO_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(photo_tests ${BF_PHOTO_TESTS}
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp)
target_include_directories(photo_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_libs)
target_link_libraries(photo_tests PRIVATE bf_game GTest::gtest_main)
if(TARGET bf_hub)
  target_link_libraries(photo_tests PRIVATE bf_hub)
  target_compile_definitions(photo_tests PRIVATE BF_WITH_HUB=1)
endif()
target_compile_definitions(photo_tests PRIVATE
  BF_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content" BF_SOURCE_CONTENT="${CMAKE_SOURCE_DIR}/content")
if(TARGET content)
  add_dependencies(photo_tests content)
endif()
gtest_discover_tests(photo_tests DISCOVERY_TIMEOUT 30
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")

# End to end: the game program plays tests/e2e/photo_share_visit.txt against a hub, and a
# second visitor after it (second_visit_share.txt) while the image host refuses; the share
# visit again on the embedded hub of a tablet in a network namespace, its link fetched from
# another namespace (skipped where namespaces cannot be made).
if(TARGET bf_hub AND TARGET brightfield)
  add_executable(photo_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/e2e/share_visit_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/lan_share_test.cpp)
  target_include_directories(photo_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_libs)
  target_link_libraries(photo_e2e_tests PRIVATE bf_hub_client bf_platform GTest::gtest_main)
  target_compile_definitions(photo_e2e_tests PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>" BF_E2E_DIR="${CMAKE_SOURCE_DIR}/tests/e2e")
  add_dependencies(photo_e2e_tests brightfield)
  if(TARGET bf_hub_modules)
    add_dependencies(photo_e2e_tests bf_hub_modules)
  endif()
  gtest_discover_tests(photo_e2e_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 400 LABELS e2e)
endif()
