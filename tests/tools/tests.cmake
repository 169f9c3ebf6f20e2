# Content tools: the validator on the real pack (ContentValidate.RealPackIsSound, as CI checks
# it) and on small broken packs, the story graphs.
if(TARGET brightfield-content)
  file(GLOB BF_TOOLS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(tools_tests ${BF_TOOLS_TESTS})
  target_link_libraries(tools_tests PRIVATE bf_content_tools GTest::gtest_main)
  target_compile_definitions(tools_tests PRIVATE
    BF_CONTENT_TOOL="$<TARGET_FILE:brightfield-content>"
    BF_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    BF_SOURCE_CONTENT="${CMAKE_SOURCE_DIR}/content")
  add_dependencies(tools_tests brightfield-content)
  gtest_discover_tests(tools_tests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
endif()
