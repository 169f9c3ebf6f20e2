# Engine tests: objects, routines, scenes, tweens, input, drawing and the scripted driver,
# all on the offscreen renderer with the fixed-step clock.
file(GLOB BF_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(platform_tests ${BF_PLATFORM_TEST_SOURCES})
target_link_libraries(platform_tests PRIVATE bf_app GTest::gtest_main)
target_compile_definitions(platform_tests PRIVATE
  BF_TEST_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
gtest_discover_tests(platform_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")

# The window check: the game in a window on a virtual X display against its headless shot
# (skipped when Xvfb is missing). A program of its own: it reads the X screen through Xlib.
find_package(X11)
if(X11_FOUND)
  add_executable(platform_window_check ${CMAKE_CURRENT_LIST_DIR}/window_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x_screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x_session.cpp ${CMAKE_CURRENT_LIST_DIR}/kiosk_check.cpp)
  target_link_libraries(platform_window_check PRIVATE bf_platform X11::X11 X11::Xtst X11::Xfixes
    GTest::gtest_main)
  target_compile_definitions(platform_window_check PRIVATE
    BF_TEST_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures"
    BF_GAME_PROGRAM="$<TARGET_FILE:brightfield>")
  add_dependencies(platform_window_check brightfield)
  gtest_discover_tests(platform_window_check DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS window TIMEOUT 120)
endif()
