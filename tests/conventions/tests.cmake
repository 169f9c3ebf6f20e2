# Program conventions: --version and --help of every program, the settings file's faults (exit 2
# naming file and line) for the game and the hub as real processes, the settings' search order,
# --check-settings against a real hub and a closed port, the hub's default data folder, and the
# time at the start of every log file line.
if(TARGET brightfield AND TARGET brightfield-hub)
  file(GLOB BF_CONVENTIONS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(conventions_tests ${BF_CONVENTIONS_TESTS})
  target_include_directories(conventions_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(conventions_tests PRIVATE bf_app bf_hub GTest::gtest_main)
  target_compile_definitions(conventions_tests PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>"
    BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>"
    BF_CONTENT_PROGRAM="$<TARGET_FILE:brightfield-content>"
    BF_LOAD_PROGRAM="$<TARGET_FILE:brightfield-hub-load>")
  add_dependencies(conventions_tests brightfield brightfield-hub brightfield-content brightfield-hub-load)
  gtest_discover_tests(conventions_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
endif()
