# The Debian packages made from this build, unpacked into a temporary root, where the
# installed hub and a headless visit of the installed game run.
if(TARGET brightfield AND TARGET brightfield-hub)
  add_test(NAME packaging.UnpackedPackagesServeAndPlayAVisit
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/packages_test.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_SOURCE_DIR}/tests/e2e/solo_visit.txt)
  set_tests_properties(packaging.UnpackedPackagesServeAndPlayAVisit PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS e2e)
endif()
