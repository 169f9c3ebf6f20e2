# The operator console in the system's Chromium (headless, driven by puppeteer-core from this
# folder's lock file; `make deps` installs both): one game visit against a hub process, then the
# sign-in, status, charts, CSV and erasing are checked in the browser.
find_program(BF_NODE node)
find_program(BF_CHROMIUM chromium PATHS /usr/bin NO_DEFAULT_PATH)
if(BF_NODE AND BF_CHROMIUM AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/node_modules/puppeteer-core
   AND TARGET brightfield-hub)
  add_test(NAME hub.console_browser
    COMMAND ${BF_NODE} ${CMAKE_CURRENT_LIST_DIR}/console-test.js
            --hub $<TARGET_FILE:brightfield-hub> --modules ${CMAKE_SOURCE_DIR}/hub/modules
            --game $<TARGET_FILE:brightfield> --script ${CMAKE_SOURCE_DIR}/tests/e2e/solo_visit.txt)
  set_tests_properties(hub.console_browser PROPERTIES LABELS "hub;browser" TIMEOUT 120)
else()
  message(STATUS "The console's browser test is off: it needs node, chromium and `make deps`")
endif()
