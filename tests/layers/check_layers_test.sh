#!/usr/bin/env bash
# The include check passes on the project and names each fault of a tree that breaks the
# layers: the model reaching a screen, the engine core reaching the SDL back end, two
# features that include each other (also a cycle), the hub's storage reaching the services
# that hold it (also a cycle).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$here/../.."
check="$repo/scripts/check_layers.py"

python3 "$check" "$repo" || { echo "FAIL: the project's own includes break a layer"; exit 1; }

out="$(python3 "$check" "$repo/tests/fixtures/layers_bad")"
status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "FAIL: a broken tree passed (exit $status)"; exit 1; }
for want in \
  "model/session.h:2: includes screens/common/base_screen.h: model may not use screens/common" \
  "platform/core/engine.h:2: includes platform/sdl/backend.h: platform/core may not use platform/sdl" \
  "screens/lobby/lobby_screen.h:2: includes screens/story/dialogue_screen.h: screens/lobby may not use screens/story" \
  "include cycle between folders: screens/lobby -> screens/story -> screens/lobby" \
  "hub/storage/database.h:2: includes hub/services/services.h: hub/storage may not use hub/services" \
  "include cycle between folders: hub/services -> hub/storage -> hub/services"; do
  grep -qF "$want" <<<"$out" || { echo "FAIL: missing: $want"; exit 1; }
done
echo "layers: the project keeps to its layers; each fault of the broken tree is named"
