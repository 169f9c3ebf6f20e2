# The game's sound: the built sounds' levels, loops and character (sound_content_test), and a
# visit heard through SDL's disk audio driver (sound_visit_test).
add_executable(sound_content_tests ${CMAKE_CURRENT_LIST_DIR}/sound_content_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_measures.cpp)
target_link_libraries(sound_content_tests PRIVATE bf_platform GTest::gtest_main)
target_compile_definitions(sound_content_tests PRIVATE BF_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content")
add_dependencies(sound_content_tests content)
gtest_discover_tests(sound_content_tests DISCOVERY_TIMEOUT 30)

if(TARGET bf_hub AND TARGET brightfield)
  add_executable(sound_visit_tests ${CMAKE_CURRENT_LIST_DIR}/sound_visit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_measures.cpp)
  target_link_libraries(sound_visit_tests PRIVATE bf_hub bf_platform GTest::gtest_main)
  target_compile_definitions(sound_visit_tests PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>" BF_SOUND_DIR="${CMAKE_CURRENT_LIST_DIR}")
  add_dependencies(sound_visit_tests brightfield content)
  if(TARGET bf_hub_modules)
    add_dependencies(sound_visit_tests bf_hub_modules)
  endif()
  gtest_discover_tests(sound_visit_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS e2e)
endif()
