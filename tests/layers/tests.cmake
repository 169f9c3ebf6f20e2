# The layers' include rules (scripts/check_layers.py) on the project and on a broken tree.
add_test(NAME layers.IncludesKeepToTheirLayers
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_layers_test.sh)
