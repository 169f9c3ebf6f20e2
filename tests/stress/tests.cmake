# Stress tests: the fuzz targets replayed on their seed corpora (every build), the hostile
# client against a hub, and the faults that fit the test run.
file(GLOB BF_STRESS_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
add_executable(stress_corpus_replay ${CMAKE_CURRENT_LIST_DIR}/corpus_replay_test.cpp ${BF_STRESS_FUZZ_TARGETS})
target_link_libraries(stress_corpus_replay PRIVATE bf_fuzz_support GTest::gtest)
target_compile_definitions(stress_corpus_replay PRIVATE BF_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
gtest_discover_tests(stress_corpus_replay DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS stress ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")

# The hostile player: a library of attacks, a program that runs them against any server (or
# disturbs a room where games play), and the tests against the hub program.
file(GLOB BF_HOSTILE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/hostile/*.cpp)
list(FILTER BF_HOSTILE_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(bf_hostile STATIC ${BF_HOSTILE_SOURCES})
target_include_directories(bf_hostile PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bf_hostile PUBLIC bf_hub_client)
add_executable(stress_hostile_peer ${CMAKE_CURRENT_LIST_DIR}/hostile/main.cpp)
target_link_libraries(stress_hostile_peer PRIVATE bf_hostile)

if(TARGET brightfield AND TARGET brightfield-hub)
  add_executable(stress_hostile_tests ${CMAKE_CURRENT_LIST_DIR}/hostile_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inbox_sweep_test.cpp ${CMAKE_SOURCE_DIR}/tests/faults/fault_harness.cpp)
  target_include_directories(stress_hostile_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/faults)
  target_link_libraries(stress_hostile_tests PRIVATE bf_hostile bf_hub GTest::gtest_main)
  target_compile_definitions(stress_hostile_tests PRIVATE BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>"
    BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>" BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules")
  add_dependencies(stress_hostile_tests brightfield-hub bf_hub_modules)
  gtest_discover_tests(stress_hostile_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS stress TIMEOUT 60)
endif()
