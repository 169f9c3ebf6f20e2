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

# Presence in the lobby: game processes on the dummy video driver (wall-clock time) against a
# hub in the test process, a slow loopback proxy, and other players' accounts played by the test.
if(TARGET brightfield AND TARGET brightfield-hub)
  add_executable(presence_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/presence_e2e_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/faults/fault_harness.cpp)
  target_include_directories(presence_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/faults)
  target_link_libraries(presence_e2e_tests PRIVATE bf_hub bf_hub_client bf_platform GTest::gtest_main)
  target_compile_definitions(presence_e2e_tests PRIVATE BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>"
    BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>" BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules"
    BF_CONTENT_SOURCE="${CMAKE_SOURCE_DIR}/content")
  add_dependencies(presence_e2e_tests brightfield brightfield-hub bf_hub_modules)
  gtest_discover_tests(presence_e2e_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS e2e)
endif()
