// A scene file from any JSON text: loaded as the game loads a scene (objects, components,
// fields, bindings, template copies from the fixture packs), then two frames run and drawn on
// the offscreen renderer. A bad file gives error lines and a defined scene, never a crash.
#include "platform/core/scene.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "platform/core/engine.h"

BF_FUZZ_TARGET(scene) {
    bf_fuzz::quietGameLog();
    bf_fuzz::ensureEngine();
    auto& engine = platform::Engine::get();
    engine.resetForTests();
    if (platform::SceneManager::loadSceneFromText(bf_fuzz::text(data, size), "FuzzScene")) {
        engine.runFrames(2);
        (void)engine.readPixels({0, 0, 8, 8});  // draws the frame
    }
    engine.resetForTests();
    return 0;
}
