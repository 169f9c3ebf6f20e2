# The load tool as a program: its comparison of two servers against two hubs on loopback, and
# the command lines it refuses.
if(TARGET brightfield-hub-load)
  file(GLOB BF_LOAD_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(load_tests ${BF_LOAD_TESTS} ${CMAKE_SOURCE_DIR}/tests/hub/hub_fixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/conventions/program_run.cpp)
  target_include_directories(load_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/hub ${CMAKE_SOURCE_DIR}/tests/conventions)
  target_link_libraries(load_tests PRIVATE bf_hub_client GTest::gtest_main)
  target_compile_definitions(load_tests PRIVATE
    BF_LOAD_PROGRAM="$<TARGET_FILE:brightfield-hub-load>"
    BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules"
    BF_HUB_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/hub/fixtures")
  add_dependencies(load_tests brightfield-hub-load)
  gtest_discover_tests(load_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "hub;load" TIMEOUT 120)
endif()
