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
find_package(PNG REQUIRED)
target_link_libraries(bf_hostile PUBLIC bf_hub_client PRIVATE PNG::PNG)
add_executable(stress_hostile_peer ${CMAKE_CURRENT_LIST_DIR}/hostile/main.cpp)
target_link_libraries(stress_hostile_peer PRIVATE bf_hostile)

if(TARGET brightfield AND TARGET brightfield-hub)
  add_executable(stress_hostile_tests ${CMAKE_CURRENT_LIST_DIR}/hostile_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inbox_sweep_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resource_bounds_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/faults/fault_harness.cpp)
  target_include_directories(stress_hostile_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/faults)
  target_link_libraries(stress_hostile_tests PRIVATE bf_hostile bf_hub GTest::gtest_main)
  target_compile_definitions(stress_hostile_tests PRIVATE BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>"
    BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>" BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules")
  add_dependencies(stress_hostile_tests brightfield-hub bf_hub_modules)
  gtest_discover_tests(stress_hostile_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS stress TIMEOUT 60)
endif()

# Real games under stress, about two minutes each: two game processes play the partner
# scripts of tests/e2e while the hostile player disturbs their room, or while the hub is
# killed and started again.
if(TARGET brightfield AND TARGET brightfield-hub)
  add_executable(stress_hostile_games_tests ${CMAKE_CURRENT_LIST_DIR}/hostile_games_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/partner_restart_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/partner_pair.cpp ${CMAKE_SOURCE_DIR}/tests/faults/fault_harness.cpp)
  target_include_directories(stress_hostile_games_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/faults
    ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(stress_hostile_games_tests PRIVATE bf_hostile bf_hub GTest::gtest_main)
  target_compile_definitions(stress_hostile_games_tests PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>" BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>"
    BF_E2E_DIR="${CMAKE_SOURCE_DIR}/tests/e2e" BF_CONTENT_SOURCE="${CMAKE_SOURCE_DIR}/content")
  add_dependencies(stress_hostile_games_tests brightfield brightfield-hub bf_hub_modules)
  gtest_discover_tests(stress_hostile_games_tests DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS "stress;games" TIMEOUT 600)
endif()

# The soak run (make soak): the load tool's lobbies and partner games on one hub process for
# a long time, with the hub's memory and database sampled (see soak/soak.cpp).
find_package(SQLite3 REQUIRED)
if(TARGET brightfield AND TARGET brightfield-hub AND TARGET brightfield-hub-load)
  add_executable(stress_soak ${CMAKE_CURRENT_LIST_DIR}/soak/soak.cpp ${CMAKE_CURRENT_LIST_DIR}/partner_pair.cpp)
  target_include_directories(stress_soak PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(stress_soak PRIVATE nlohmann_json::nlohmann_json SQLite::SQLite3 Threads::Threads)
  target_compile_definitions(stress_soak PRIVATE
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>" BF_HUB_PROGRAM="$<TARGET_FILE:brightfield-hub>"
    BF_LOAD_PROGRAM="$<TARGET_FILE:brightfield-hub-load>" BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules"
    BF_E2E_DIR="${CMAKE_SOURCE_DIR}/tests/e2e" BF_CONTENT_SOURCE="${CMAKE_SOURCE_DIR}/content")
  add_dependencies(stress_soak brightfield brightfield-hub brightfield-hub-load bf_hub_modules)
  # A short soak with no games: lobbies that renew their sessions every few seconds and see
  # the purge at work lose no message and meet no error.
  add_test(NAME stress.ShortSoakLosesNothing
    COMMAND stress_soak --seconds 20 --lobbies 20 --games 0 --poll 1 --sample 2 --token-lifetime 4
            --inbox-max-age 6 --out ${CMAKE_BINARY_DIR}/soak-short)
  set_tests_properties(stress.ShortSoakLosesNothing PROPERTIES LABELS stress TIMEOUT 120)
endif()

# The hub's request figures beside a bare loopback HTTP server (docs/performance.md):
#   build/bin/stress_hub_bench [--clients 16] [--seconds 5] [--threads 4]
add_executable(stress_hub_bench ${CMAKE_CURRENT_LIST_DIR}/bench/hub_bench.cpp)
target_link_libraries(stress_hub_bench PRIVATE bf_hub_client)
target_compile_definitions(stress_hub_bench PRIVATE BF_HUB_MODULES="${CMAKE_SOURCE_DIR}/hub/modules")
