# Fault tests: the game program against servers that are down, silent, untrusted, hostile or
# restarted, and a data folder that cannot take a saved picture. Each starts its own servers on loopback.
if(TARGET bf_hub AND TARGET brightfield AND TARGET brightfield-hub)
  file(GLOB BF_FAULT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
  add_executable(fault_tests ${BF_FAULT_TESTS} ${CMAKE_CURRENT_LIST_DIR}/fault_harness.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_http_server.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform_libs/test_tls.cpp)
  target_include_directories(fault_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform_libs)
  find_package(ZLIB REQUIRED)  # the gzip bomb of the hostile analytics endpoint
  target_link_libraries(fault_tests PRIVATE bf_hub_client bf_platform ZLIB::ZLIB GTest::gtest_main)
  target_compile_definitions(fault_tests PRIVATE BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>"
    BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>")
  add_dependencies(fault_tests brightfield brightfield-hub)
  if(TARGET bf_hub_modules)
    add_dependencies(fault_tests bf_hub_modules)
  endif()
  gtest_discover_tests(fault_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60 LABELS faults)
endif()
