# DNS-SD between machines: a hub and a tablet in two network namespaces, each with its own
# Avahi daemon (skipped, saying why, where namespaces or the daemons cannot be made).
if(TARGET brightfield AND TARGET brightfield-hub)
  add_test(NAME discovery.TabletFindsTheHubOnItsNetwork
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/netns_discovery_test.sh
      $<TARGET_FILE:brightfield-hub> $<TARGET_FILE:brightfield>)
  set_tests_properties(discovery.TabletFindsTheHubOnItsNetwork PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e)
endif()
