# The hub's tests: unit tests of its parts and integration tests against a hub started in the
# test process on an ephemeral loopback port; the conformance script drives a hub process with
# the official JavaScript client.
file(GLOB BF_HUB_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(bf_hub_tests ${BF_HUB_TEST_SOURCES})
target_link_libraries(bf_hub_tests PRIVATE bf_hub_client GTest::gtest_main)
target_compile_definitions(bf_hub_tests PRIVATE
  BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules"
  BF_HUB_TEST_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
gtest_discover_tests(bf_hub_tests PROPERTIES LABELS hub DISCOVERY_TIMEOUT 30)

find_program(BF_NODE node)
if(BF_NODE AND TARGET brightfield-hub)
  add_test(NAME hub.conformance
    COMMAND ${BF_NODE} ${CMAKE_SOURCE_DIR}/tests/conformance/with-hub.js
            --hub $<TARGET_FILE:brightfield-hub>
            --modules ${CMAKE_SOURCE_DIR}/hub/modules)
  set_tests_properties(hub.conformance PROPERTIES LABELS "hub;conformance" TIMEOUT 120)
endif()
