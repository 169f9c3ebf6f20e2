# End-to-end visits: the game program plays the driver scripts of this folder against a hub
# started on an ephemeral port, each run with its own data folders and settings file.
if(TARGET brightfield OR EXISTS ${CMAKE_SOURCE_DIR}/src/app/CMakeLists.txt)
  add_executable(e2e_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_runner.cpp)
  target_link_libraries(e2e_tests PRIVATE bf_hub bf_hub_client bf_platform GTest::gtest_main)
  target_compile_definitions(e2e_tests PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>" BF_E2E_DIR="${CMAKE_CURRENT_LIST_DIR}")
  add_dependencies(e2e_tests brightfield bf_hub_modules)
  gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 400 LABELS e2e)
endif()
